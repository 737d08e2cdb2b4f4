/*
 * Draws rotary knobs in one of two looks, chosen at each paint by whether the base images are
 * present. Both looks take the centre from the given rectangle and the pointer's angle from the
 * 0..1 position, and both turn the pointer through one helper. The image look adds only ticks and
 * pointer; the drawn look builds the knob from the rim upwards, so the order of its fills decides
 * what stays visible.
 */
#include "board_ui/widgets/BrassKnob.h"

#include "board_ui/look/Palette.h"
#include "board_ui/look/WembrelAssets.h"

#include <cmath>

namespace wembrel_ui
{
namespace
{
namespace palette = board::palette::knob;

// Screen y grows downwards, so the cosine is subtracted: angle 0 lies straight above the centre,
// pi/2 to its right.
juce::Point<float> atAngle(float cx, float cy, float angle, float distance)
{
    return { cx + distance * std::sin(angle), cy - distance * std::cos(angle) };
}

// The shape is laid out around the origin, pointing up, so it must be rotated before it is moved;
// the other order would swing it around the component's corner.
void fillPointer(juce::Graphics& g, juce::Rectangle<float> shape, float corner, float angle, float cx, float cy, juce::uint32 colour)
{
    juce::Path pointer;
    pointer.addRoundedRectangle(shape, corner);
    g.setColour(juce::Colour(colour));
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
}
} // namespace

// Seven ticks have six gaps, hence the 6: with a travel from -2.4 to 2.4, tick 3 lands on 0.
float tickAngle(float startAngle, float endAngle, int tick) { return startAngle + static_cast<float>(tick) * (endAngle - startAngle) / 6.0f; }

float pointerAngle(float startAngle, float endAngle, float position) { return startAngle + position * (endAngle - startAngle); }

BrassKnob::BrassKnob() { setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack); }

void BrassKnob::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                                 float endAngle, juce::Slider&)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const float angle = pointerAngle(startAngle, endAngle, position);
    const float half = static_cast<float>(std::min(width, height)) / 2.0f;

    if (assetsPresent())
    {
        const float r = half * (43.0f / 44.0f); // the base picture's brass edge
        g.setColour(juce::Colour(lightFace ? palette::tickOnLight : palette::tickOnDark));
        for (int i = 0; i <= 6; ++i)
        {
            const float a = tickAngle(startAngle, endAngle, i);
            g.drawLine(juce::Line<float>(atAngle(cx, cy, a, 0.86f * r), atAngle(cx, cy, a, 0.95f * r)), 0.035f * r);
        }
        // The ticks are already drawn here, so a base snapshot keeps them and lacks only the
        // moving pointer.
        if (snapshotBase())
            return;
        // Spans 0.65 r to 0.16 r above the centre; the corner is half the width, which rounds both
        // ends.
        const juce::Rectangle<float> shape(-0.042f * r, -0.65f * r, 0.084f * r, 0.49f * r);
        fillPointer(g, shape, 0.042f * r, angle, cx + 0.02f * r, cy + 0.03f * r, palette::pointerShadow);
        fillPointer(g, shape, 0.042f * r, angle, cx, cy, palette::pointer);
        return;
    }

    // The rim reaches 2 pixels beyond r, so taking off 3 leaves one pixel free inside the
    // rectangle.
    const float r = half - 3.0f;
    g.setColour(juce::Colour(palette::rim));
    g.fillEllipse(cx - r - 2.0f, cy - r - 2.0f, 2.0f * r + 4.0f, 2.0f * r + 4.0f);

    juce::ColourGradient body(juce::Colour(palette::bodyLight), cx - 0.4f * r, cy - 0.5f * r, juce::Colour(palette::bodyDark),
                              cx + 0.6f * r, cy + r, true);
    body.addColour(0.55, juce::Colour(palette::bodyMiddle));
    g.setGradientFill(body);
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour(juce::Colour(palette::bodyEdge));
    g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);

    // Knurling all round the knob, not tied to the travel.
    g.setColour(juce::Colour(palette::drawnTick));
    for (int i = 0; i < 8; ++i)
    {
        const float a = static_cast<float>(i) * juce::MathConstants<float>::pi / 4.0f;
        g.drawLine(juce::Line<float>(atAngle(cx, cy, a, 0.98f * r), atAngle(cx, cy, a, 0.8f * r)), 1.2f);
    }

    g.setColour(juce::Colour(palette::cap));
    g.fillEllipse(cx - 0.5f * r, cy - 0.5f * r, r, r);
    fillPointer(g, { -0.055f * r, -0.82f * r, 0.11f * r, 0.78f * r }, 0.055f * r, angle, cx, cy, palette::drawnPointer);
    g.setColour(juce::Colour(palette::sheen));
    g.fillEllipse(cx - 0.55f * r, cy - 0.7f * r, 0.7f * r, 0.55f * r);
}
} // namespace wembrel_ui
