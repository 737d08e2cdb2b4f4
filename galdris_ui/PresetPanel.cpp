/*
 * Keeps one preset action's kind, name and text from open() until commit() passes them to
 * onCommit. Committing leaves the card visible, so the receiver can either close() it or report a
 * problem with showError().
 */
#include "galdris_ui/PresetPanel.h"

namespace galdris_ui
{
PresetPanel::PresetPanel(Accent a) : accent(a) { setName("preset:panel"); }

PresetPanel::~PresetPanel() = default;

void PresetPanel::open(Kind newKind, const juce::String& name, const juce::String& initialText)
{
    shownKind = newKind;
    presetName = name;
    typed = initialText;
    // A message left from an earlier opening must not show up again.
    error.clear();
    setVisible(true);
    repaint();
}

void PresetPanel::commit()
{
    // Removing needs no new name, so an empty string goes out.
    if (onCommit)
        onCommit(shownKind, presetName, shownKind == Kind::remove ? juce::String() : typed);
}

void PresetPanel::close()
{
    typed.clear();
    setVisible(false);
    if (onClose)
        onClose();
}

void PresetPanel::showError(const juce::String& message)
{
    error = message;
    repaint();
}

void PresetPanel::paint(juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(juce::Colour(0xFF140F08));
    g.fillRoundedRectangle(box, 12.0f);
    g.setColour(accent.colour(1).withAlpha(static_cast<juce::uint8>(217)));
    g.drawRoundedRectangle(box, 12.0f, 1.0f);
}
} // namespace galdris_ui
