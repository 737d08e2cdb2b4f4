/*
 * Derives the colours of the preset bar and popup menu from two accent shades plus fixed darks and
 * lights, and turns a selected id into its number text.
 */
#include "galdris_ui/PresetMenuLook.h"

namespace galdris_ui
{
PresetMenuLook::PresetMenuLook(const Accent& accent)
{
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;
    // Filled by position, so the order here must match the member order of colours in the base
    // class.
    colours = { juce::Colour(0xFF09070E), juce::Colour(0xFF0E0B15), white.withAlpha(0.1f), black.withAlpha(0.75f),
                black.withAlpha(0.55f), juce::Colour(0xFF3A3346), black.withAlpha(0.35f),
                accent.colour(0).interpolatedWith(white, 0.5f), juce::Colour(0xFFECE4D3), juce::Colour(0xFF2A2338),
                white.withAlpha(0.1f), juce::Colour(0xFFD9D4CC), accent.colour(0) };
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xFF12100E));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xFFECE4D3));
    setColour(juce::PopupMenu::headerTextColourId, accent.colour(0));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, accent.colour(1).withAlpha(0.45f));
    setColour(juce::PopupMenu::highlightedTextColourId, white);
}

juce::String presetNumberText(int selectedId)
{
    // Id 101 gives "01" and 250 gives "150"; 0, the combo box's id for no selection, gives "--".
    if (selectedId < 101 || selectedId > 8999)
        return "--";
    return juce::String(selectedId - 100).paddedLeft('0', 2);
}
} // namespace galdris_ui
