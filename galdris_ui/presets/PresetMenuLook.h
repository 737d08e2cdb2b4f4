#pragma once

#include "galdris_ui/look/Accent.h"
#include "tovrel/PresetBarLookAndFeel.h"

namespace galdris_ui
{
// The face's preset bar and preset menu look: the box with its number chip, the round arrow
// buttons, the "PRESETS ▾" caption and the popup menu's font and colours.
class PresetMenuLook : public tovrel::materials::PresetBarLookAndFeel
{
public:
    // Colours from the face's accent, popup colours included.
    explicit PresetMenuLook(const Accent& accent);

    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;

    // The badge text's width in the box (0 without a badge text).
    int badgeWidth(juce::ComboBox& box) const;
    // Where the menu button's caption is right-aligned, in the button's coordinates.
    juce::Rectangle<float> captionArea(const juce::Button& button) const;
};

// The box's number chip text: the selected id less 100, two digits at least, for ids 101 to
// 8999; "--" otherwise.
juce::String presetNumberText(int selectedId);
} // namespace galdris_ui
