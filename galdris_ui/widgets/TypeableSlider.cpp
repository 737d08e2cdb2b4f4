#include "galdris_ui/widgets/TypeableSlider.h"

#include "galdris_ui/face/FaceColours.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
bool isUnitRange(const juce::Slider& slider) { return slider.getMinimum() == 0.0 && slider.getMaximum() == 1.0; }
} // namespace

TypeableSlider::TypeableSlider() { setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0); }

TypeableSlider::~TypeableSlider() { editor.reset(); }

void TypeableSlider::mouseDoubleClick(const juce::MouseEvent&) { showValueEditor(); }

void TypeableSlider::showValueEditor()
{
    if (! isEnabled())
        return;
    closeEditor(false);

    editor = std::make_unique<juce::TextEditor>();
    editor->setJustification(juce::Justification::centred);
    editor->setText(isUnitRange(*this) ? juce::String(juce::roundToInt(getValue() * 100.0)) : juce::String(getValue(), 1),
                    false);
    editor->setBounds((getWidth() - 44) / 2, (getHeight() - 18) / 2, 44, 18);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colour(colours::valueEditorBackground));
    editor->setColour(juce::TextEditor::textColourId, juce::Colour(colours::valueEditorText));
    editor->onReturnKey = [this] { closeEditor(true); };
    editor->onEscapeKey = [this] { closeEditor(false); };
    editor->onFocusLost = [this] { closeEditor(true); };
    editor->selectAll();
    addAndMakeVisible(*editor);
    editor->grabKeyboardFocus();
}

double TypeableSlider::typedValue(const juce::String& text) const
{
    auto typed = text.getDoubleValue();
    if (std::isnan(typed)) // "nan" would pass the clamp and reach the audio thread and the state
        typed = 0.0;
    if (isUnitRange(*this))
        return juce::jlimit(0.0, 1.0, typed / 100.0);
    return juce::jlimit(getMinimum(), getMaximum(), typed);
}

void TypeableSlider::closeEditor(bool commit)
{
    if (editor == nullptr)
        return;
    // This runs inside the editor's own callbacks (its members), so the editor is taken off now
    // but deleted on the next message-loop turn. Its later focus loss finds no editor open.
    std::shared_ptr<juce::TextEditor> closing(editor.release());
    if (commit)
        setValue(typedValue(closing->getText()), juce::sendNotificationSync);
    closing->setVisible(false);
    removeChildComponent(closing.get());
    juce::MessageManager::callAsync([closing] {});
}
} // namespace galdris_ui
