#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tovrel::materials
{
// The preset bar's look: a number chip and the preset name in the box, round arrow buttons and
// the menu caption. Its owner fills the colours and functions.
class PresetBarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetBarLookAndFeel();
    ~PresetBarLookAndFeel() override;

    std::array<juce::Colour, 13> colours;
    juce::Rectangle<float> barBounds;                     // the bar strip, in the face's coordinates
    std::function<juce::String(juce::ComboBox&)> numberText; // the number chip's text
    std::function<juce::String(juce::ComboBox&)> badgeText;  // text at the box's right end
    float popupScale = 1.0f;
};
} // namespace tovrel::materials
