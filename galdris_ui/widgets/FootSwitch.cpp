/*
 * Paints a round switch from circles around one centre: glow, well, cap, rim and glint. All sizes
 * derive from capRadius, which the hit test uses too, so the drawn well and the clickable area
 * stay the same.
 */
#include "galdris_ui/widgets/FootSwitch.h"

#include "galdris_ui/face/FaceColours.h"

namespace galdris_ui
{
FootSwitch::FootSwitch() : juce::Button("foot") {}

float FootSwitch::capRadius() const
{
    // Dividing by 1.4 leaves a margin for the glow. At 70 by 70 the radius is 25, and the glow of
    // 1.35 times that, 33.75, still fits in the half side of 35.
    return static_cast<float>(juce::jmin(getWidth(), getHeight())) * 0.5f / 1.4f;
}

bool FootSwitch::hitTest(int x, int y)
{
    const juce::Point<float> centre(static_cast<float>(getWidth()) / 2.0f, static_cast<float>(getHeight()) / 2.0f);
    return centre.getDistanceFrom({ static_cast<float>(x), static_cast<float>(y) }) <= capRadius();
}

void FootSwitch::paintButton(juce::Graphics& g, bool, bool pressed)
{
    const bool dim = ! isEnabled();
    // The layer fades the finished picture as a whole; fading each circle would let the lower ones
    // show through. It must be closed by the matching call at the end.
    if (dim)
        g.beginTransparencyLayer(0.38f);

    const float r = capRadius();
    const float cx = static_cast<float>(getWidth()) / 2.0f, cy = static_cast<float>(getHeight()) / 2.0f;
    const auto circle = [&](float radius) { return juce::Rectangle<float>(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius); };
    const bool on = getToggleState();

    if (on)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(colours::footGlow).withAlpha(static_cast<juce::uint8>(140)), cx, cy,
                                               juce::Colour(colours::footGlowEdge), cx + 1.4f * r, cy, true));
        g.fillEllipse(circle(1.35f * r));
    }

    g.setColour(juce::Colour(colours::footWell));
    g.fillEllipse(circle(r));

    // Pressing shrinks the cap, from 21.5 to 20 at radius 25, while the well keeps its size, so
    // the cap seems to sink.
    const float cap = r * (pressed ? 0.8f : 0.86f);
    juce::ColourGradient capFill(juce::Colour(colours::footCapLight), cx, cy - cap, juce::Colour(colours::footCapDark), cx,
                                 cy + cap, false);
    capFill.addColour(0.5, juce::Colour(colours::footCapMiddle));
    g.setGradientFill(capFill);
    g.fillEllipse(circle(cap));

    if (on)
    {
        g.setColour(juce::Colour(colours::footRimLit).withAlpha(static_cast<juce::uint8>(230)));
        g.drawEllipse(circle(cap), 2.0f);
    }
    else
    {
        g.setColour(juce::Colour(colours::footRimOff));
        g.drawEllipse(circle(cap), 1.0f);
    }

    g.setColour(juce::Colour(colours::glint).withAlpha(static_cast<juce::uint8>(128)));
    g.fillEllipse(cx - 0.5f * cap, cy - 0.6f * cap, 0.3f * cap, 0.3f * cap);

    if (dim)
        g.endTransparencyLayer();
}
} // namespace galdris_ui
