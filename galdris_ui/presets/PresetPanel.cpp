/*
 * Runs one reusable card in three modes. open sets the mode, shows the matching action button and
 * builds a fresh text field where one is needed; Return or the action button leads to commit,
 * Escape or cancel to close. commit only reports and leaves the card up, so the receiver ends the
 * exchange with close or showError. The mode's number is also the index of its button and title,
 * so their order has to match the enum.
 */
#include "galdris_ui/presets/PresetPanel.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/look/EngravedText.h"

namespace galdris_ui
{
namespace
{
constexpr int maxTypedCharacters = 40;
constexpr juce::uint32 cardFill = 0xFF140F08;
constexpr juce::uint32 questionInk = 0xFFECE4D3;
constexpr juce::uint32 reassuranceInk = 0xFFD9D4CC;
constexpr juce::uint32 errorInk = 0xFFE08A6A;
constexpr juce::uint32 fieldText = 0xFF20261E;

void drawLine(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    // One line, squeezed to 80 % of its width at most before it is shortened.
    g.drawFittedText(text, area, juce::Justification::centred, 1, 0.8f);
}
} // namespace

PresetPanel::PresetPanel(Accent a)
    : accent(a),
      cancelPill(strings::cancel),
      actionPills { PillButton(strings::presetCardActions[0]), PillButton(strings::presetCardActions[1]),
                    PillButton(strings::presetCardActions[2]) }
{
    setName("preset:panel");
    cancelPill.palette = accent.colours;
    cancelPill.onClick = [this] { close(); };
    addAndMakeVisible(cancelPill);
    for (auto& pill : actionPills)
    {
        pill.palette = accent.colours;
        // All three buttons share this handler, since commit takes the mode from shownKind; they
        // stay hidden until open picks one.
        pill.onClick = [this] { commit(); };
        addChildComponent(pill);
    }
}

PresetPanel::~PresetPanel() = default;

void PresetPanel::open(Kind newKind, const juce::String& name, const juce::String& initialText)
{
    shownKind = newKind;
    presetName = name;
    error.clear();
    for (size_t k = 0; k < actionPills.size(); ++k)
        actionPills[k].setVisible(k == static_cast<size_t>(newKind));

    dropEditor();
    if (newKind != Kind::remove)
    {
        editor = std::make_unique<juce::TextEditor>("preset:name");
        editor->setInputRestrictions(maxTypedCharacters);
        editor->setJustification(juce::Justification::centredLeft);
        // The editor applies font and text colour to text added afterwards, so both come before
        // setText.
        editor->setFont(board::fonts::faceSerif(15.0f));
        editor->setIndents(8, 4);
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colour(colours::plateIvory));
        editor->setColour(juce::TextEditor::textColourId, juce::Colour(fieldText));
        editor->setColour(juce::TextEditor::outlineColourId, accent.colour(1).withAlpha(static_cast<juce::uint8>(153)));
        editor->setColour(juce::TextEditor::focusedOutlineColourId, accent.colour(1));
        editor->setColour(juce::TextEditor::highlightColourId, accent.colour(1).withAlpha(static_cast<juce::uint8>(89)));
        editor->setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(fieldText));
        editor->setColour(juce::CaretComponent::caretColourId, juce::Colour(fieldText));
        editor->setText(initialText, false);
        editor->onReturnKey = [this] { commit(); };
        editor->onEscapeKey = [this] { close(); };
        addAndMakeVisible(*editor);
    }

    setVisible(true);
    // The field is new, and showing the card need not change its size, so the layout is asked for
    // directly.
    resized();
    repaint();
    // Keyboard focus can only go to a component on screen, so a card opened inside a hidden parent
    // skips this.
    if (isShowing() && editor != nullptr)
    {
        editor->selectAll();
        editor->grabKeyboardFocus();
    }
}

void PresetPanel::commit()
{
    if (onCommit)
        onCommit(shownKind, presetName, editor != nullptr ? editor->getText() : juce::String());
}

void PresetPanel::close()
{
    dropEditor();
    setVisible(false);
    // By the time onClose runs, the field is gone and the card hidden, so the handler may call
    // open again.
    if (onClose)
        onClose();
}

void PresetPanel::showError(const juce::String& message)
{
    error = message;
    repaint();
}

void PresetPanel::dropEditor()
{
    if (editor == nullptr)
        return;
    // editor is null from here on, so callbacks set off by hiding or removing the field already
    // find none. callAsync takes a copyable std::function, which a captured unique_ptr would not
    // allow; the shared_ptr frees the field when the posted call is discarded.
    std::shared_ptr<juce::TextEditor> closing(editor.release());
    closing->setVisible(false);
    removeChildComponent(closing.get());
    juce::MessageManager::callAsync([closing] {});
}

void PresetPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    if (editor != nullptr)
        editor->setBounds(20, 42, w - 40, 28);
    cancelPill.setBounds(20, h - 36, 96, 22);
    for (auto& pill : actionPills)
        pill.setBounds(w - 116, h - 36, 96, 22);
}

void PresetPanel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> box(0.5f, 0.5f, static_cast<float>(juce::jmax(w - 1, 0)),
                                     static_cast<float>(juce::jmax(h - 1, 0)));
    g.setColour(juce::Colour(cardFill));
    g.fillRoundedRectangle(box, 12.0f);
    g.setColour(accent.colour(1).withAlpha(static_cast<juce::uint8>(217)));
    g.drawRoundedRectangle(box, 12.0f, 1.0f);

    const auto kindIndex = static_cast<size_t>(shownKind);
    drawEngravedText(g, strings::presetCardTitles[kindIndex], board::fonts::faceSans(8.0f), accent.colour(0),
                     static_cast<float>(w - 1) / 2.0f + 0.5f, 26.0f, 1.6f);

    const bool deleting = shownKind == Kind::remove;
    if (deleting)
    {
        g.setColour(juce::Colour(questionInk));
        g.setFont(board::fonts::faceSerif(13.0f));
        drawLine(g, strings::deleteNamed + presetName.quoted() + strings::deleteQuestionEnd, { 20, 40, w - 40, 20 });
        g.setColour(juce::Colour(reassuranceInk).withAlpha(static_cast<juce::uint8>(178)));
        g.setFont(board::fonts::faceSerif(11.0f, juce::Font::italic));
        drawLine(g, strings::capturesStay, { 20, 62, w - 40, 16 });
    }
    if (error.isNotEmpty())
    {
        g.setColour(juce::Colour(errorInk));
        g.setFont(board::fonts::faceSerif(11.0f, juce::Font::italic));
        // The field ends at 70 and the delete card's last line at 78, so the error starts clear of
        // either.
        drawLine(g, error, { 20, deleting ? 78 : 74, w - 40, 16 });
    }
}
} // namespace galdris_ui
