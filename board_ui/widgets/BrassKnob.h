#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace wembrel_ui
{
// Angles run clockwise from twelve o'clock, in radians.
// Tick i (0..6) of the image look's seven: the ends of the travel and five equal steps between.
float tickAngle(float startAngle, float endAngle, int tick);
// The pointer at a slider position 0..1.
float pointerAngle(float startAngle, float endAngle, float position);

// The tiles' rotary knobs. With the shared base images loaded the tile has painted the brass
// underneath, so only ticks and the pointer are drawn; otherwise the whole knob is drawn.
class BrassKnob : public juce::LookAndFeel_V4
{
public:
    BrassKnob();

    void setLightFace(bool light) { lightFace = light; }
    bool isLightFace() const { return lightFace; }

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                          float endAngle, juce::Slider& slider) override;

private:
    bool lightFace = false;
};
} // namespace wembrel_ui
