/*
 * Paints a rotary knob in layers from back to front: shadow, gradient body, outline, ticks, centre
 * disc, pointers and glint. The shapes are placed from the knob's centre and radius R, and each
 * colour passes through one fade factor that dims a disabled knob. A separate function supplies
 * the pointer angles, with NaN standing for no second pointer.
 */
#include "galdris_ui/look/BrassLookAndFeel.h"

#include "galdris_ui/face/FaceColours.h"

#include <cmath>
#include <limits>

namespace galdris_ui
{
std::pair<float, float> handAngles(const juce::Slider& slider, float sliderPos, float startAngle, float endAngle)
{
    // Only the presence of the property counts, not its value. The two hands open evenly from
    // straight up: position 0.5 puts them at 45 degrees to either side, and 1 lays them flat.
    if (slider.getProperties().contains("hands"))
    {
        const float spread = sliderPos * juce::MathConstants<float>::halfPi;
        return { -spread, spread };
    }
    return { startAngle + sliderPos * (endAngle - startAngle), std::numeric_limits<float>::quiet_NaN() };
}

void BrassLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    // The margin of 3 leaves room for the shadow, which reaches 2 beyond the body: a 60 pixel
    // square gives R = 27 and a shadow radius of 29.
    const float R = static_cast<float>(juce::jmin(width, height)) / 2.0f - 3.0f;
    const float k = slider.isEnabled() ? 1.0f : 0.38f; // isEnabled() also asks the parents
    const auto faded = [k](juce::Colour colour) { return colours::scaledAlpha(colour, k); };

    g.setColour(faded(juce::Colour(colours::knobShadow)));
    g.fillEllipse(cx - R - 2.0f, cy - R - 2.0f, 2.0f * R + 4.0f, 2.0f * R + 4.0f);

    juce::ColourGradient body(faded(juce::Colour(colours::knobLight)), cx - 0.4f * R, cy - 0.5f * R,
                              faded(juce::Colour(colours::knobDark)), cx + 0.6f * R, cy + R, true);
    body.addColour(0.55, faded(juce::Colour(colours::knobMiddle)));
    g.setGradientFill(body);
    g.fillEllipse(cx - R, cy - R, 2.0f * R, 2.0f * R);

    g.setColour(faded(juce::Colour(colours::knobOutline)));
    g.drawEllipse(cx - R, cy - R, 2.0f * R, 2.0f * R, 1.0f);

    g.setColour(faded(juce::Colour(colours::knobTicks).withAlpha(static_cast<juce::uint8>(153))));
    for (int i = 0; i < 8; ++i)
    {
        const float angle = static_cast<float>(i) * juce::MathConstants<float>::pi / 4.0f;
        // Sine for x and negated cosine for y make angle 0 point up and grow clockwise, matching
        // the pointers.
        const float sx = std::sin(angle), sy = -std::cos(angle);
        g.drawLine(cx + sx * 0.98f * R, cy + sy * 0.98f * R, cx + sx * 0.8f * R, cy + sy * 0.8f * R, 1.2f);
    }

    g.setColour(faded(juce::Colour(colours::knobCentre).withAlpha(static_cast<juce::uint8>(89))));
    g.fillEllipse(cx - R / 2.0f, cy - R / 2.0f, R, R);

    g.setColour(faded(juce::Colour(colours::knobPointer)));
    const auto [first, second] = handAngles(slider, sliderPos, startAngle, endAngle);
    for (const float angle : { first, second })
    {
        if (std::isnan(angle))
            continue;
        juce::Path pointer;
        // Built upright around the origin, from 0.82 R to 0.04 R above it. Rotation has to come
        // before the translation, or the pointer would swing around the component's corner.
        pointer.addRoundedRectangle(-0.055f * R, -0.82f * R, 0.11f * R, 0.78f * R, 0.055f * R);
        g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
    }

    g.setColour(faded(juce::Colour(colours::glint).withAlpha(static_cast<juce::uint8>(34))));
    g.fillEllipse(cx - 0.55f * R, cy - 0.7f * R, 0.7f * R, 0.55f * R);
}
} // namespace galdris_ui
