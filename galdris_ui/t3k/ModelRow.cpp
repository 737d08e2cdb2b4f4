/*
 * Draws one line of a tone's model list and turns a press into a preview request. The row stores
 * just its model; whether the tone fits, what plays, what loads and what is kept are asked of the
 * owning page on every paint, so a repaint is enough to bring it up to date. Mouse clicks and the
 * accessibility action meet in press(), and paint() picks the tag's ink from the text statusTag()
 * returns.
 */
#include "galdris_ui/t3k/ModelRow.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/look/EngravedText.h"
#include "galdris_ui/t3k/TonePage.h"
#include "galdris_ui/t3k/TonePageStrings.h"
#include "galdris_ui/tray/TrayColours.h"

namespace galdris_ui
{
namespace
{
namespace strings = tonePageStrings;

constexpr juce::uint32 keptInk = 0xFF7EAA84;
constexpr float tagTracking = 1.5f;

juce::Font tagFont() { return board::fonts::faceSans(6.5f, juce::Font::bold); }
juce::Colour quietInk() { return brighten(juce::Colour(trayColours::muted), 0.35f); }
} // namespace

ModelRow::ModelRow(TonePage& page, Accent a) : owner(page), accent(a)
{
    // paint() reads isMouseOver(), so without this the hover highlight would not follow the
    // pointer.
    setRepaintsOnMouseActivity(true);
}

void ModelRow::setModel(const ::t3k::ui::Model& newModel)
{
    shown = newModel;
    setTitle(shown.name);
    repaint();
}

bool ModelRow::isPlaying() const { return owner.modelPlaying(shown.id, owner.keptFileName(shown.id)); }

juce::String ModelRow::statusTag() const
{
    if (! owner.toneFitsSlot())
        return {};
    const bool kept = ! owner.keptFileName(shown.id).empty();
    // Playing is tested before loading, and a kept model shows the library tag even while it
    // plays; then only the highlight, the name's ink and the glowing dot tell that it sounds.
    if (isPlaying())
        return kept ? strings::inLibrary : strings::playing;
    // An id of 0 means no preview is loading, so a model whose own id is 0 never matches by
    // accident.
    if (owner.previewingModelId != 0 && owner.previewingModelId == shown.id)
        return strings::loadingTag;
    return kept ? strings::inLibrary : strings::clickToPlay;
}

void ModelRow::press()
{
    if (owner.toneFitsSlot())
        owner.previewModel(shown.id);
}

void ModelRow::mouseUp(const juce::MouseEvent& event)
{
    if (! event.mouseWasDraggedSinceMouseDown())
        press();
}

void ModelRow::paint(juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool fits = owner.toneFitsSlot();
    const bool playing = isPlaying();
    const auto highlight = juce::Rectangle<float>(2.0f, 2.0f, w - 4.0f, h - 4.0f);

    auto ink = juce::Colour(trayColours::ivory);
    if (playing)
    {
        g.setColour(accent.colour(2).withAlpha((juce::uint8) 140));
        g.fillRoundedRectangle(highlight, 7.0f);
        ink = accent.colour(0);
    }
    else if (fits && isMouseOver(true))
    {
        g.setColour(juce::Colour(trayColours::entryHover));
        g.fillRoundedRectangle(highlight, 7.0f);
    }

    g.setColour(ink);
    g.setFont(board::fonts::georgia(12.5f, juce::Font::italic));
    // Leaves 92 units at the right for the tag: a row 300 wide gives the name 196, from 12 to 208.
    // The jmax calls keep the size from going negative in a very small row.
    g.drawFittedText(shown.name, { 12, 2, juce::jmax(getWidth() - 104, 0), juce::jmax(getHeight() - 4, 0) },
                     juce::Justification::centredLeft, 1, 0.85f);

    const auto tag = statusTag();
    if (tag.isEmpty())
        return;
    const auto tagInk = tag == strings::inLibrary ? juce::Colour(keptInk)
                      : tag == strings::playing   ? accent.colour(0)
                                                  : quietInk();
    const auto font = tagFont();
    const float right = w - 12.0f;
    const float width = trackedTextWidth(tag, font, tagTracking);
    drawEngravedText(g, tag, font, tagInk, right - width / 2.0f, h / 2.0f + 2.5f, tagTracking);

    if (playing)
    {
        // The dot sits 7 units left of the tag. The gradient's radius of 5.5 is half the 11-unit
        // ellipse, so the glow fades out exactly at its rim.
        const juce::Point<float> centre(right - width - 7.0f, h / 2.0f);
        juce::ColourGradient glow(accent.colour(0).withAlpha((juce::uint8) 140), centre,
                                  accent.colour(0).withAlpha((juce::uint8) 0), centre.translated(5.5f, 0.0f), true);
        g.setGradientFill(glow);
        g.fillEllipse(juce::Rectangle<float>(11.0f, 11.0f).withCentre(centre));
        g.setColour(accent.colour(0));
        g.fillEllipse(juce::Rectangle<float>(4.0f, 4.0f).withCentre(centre));
    }
}

std::unique_ptr<juce::AccessibilityHandler> ModelRow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { press(); }));
}
} // namespace galdris_ui
