#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace galdris_ui
{
// The two angles (radians, clockwise from straight up) the brass knob draws. A slider with the
// property "hands" spreads two hands symmetrically from twelve o'clock; any other has one
// pointer between the rotary angles, and the second angle is NaN.
std::pair<float, float> handAngles(const juce::Slider& slider, float sliderPos, float startAngle, float endAngle);

// The face's brass knob with ticks, at 38 % opacity in every layer when disabled.
class BrassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle,
                          float endAngle, juce::Slider& slider) override;
};
} // namespace galdris_ui
