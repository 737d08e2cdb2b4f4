/*
 * Paints a round lamp with a radial gradient that follows the button's toggle state: accent
 * colours and a translucent ring when on, fixed dark colours when off, the same outline either
 * way.
 */
#include "galdris_ui/widgets/PowerDot.h"

#include "galdris_ui/face/FaceColours.h"

namespace galdris_ui
{
PowerDot::PowerDot() : juce::Button("power") {}

void PowerDot::paintButton(juce::Graphics& g, bool, bool)
{
    // Clamped so that a component under two pixels wide cannot give a negative size.
    const float w = static_cast<float>(juce::jmax(getWidth() - 2, 0));
    const float h = static_cast<float>(juce::jmax(getHeight() - 2, 0));
    const juce::Rectangle<float> box(1.0f, 1.0f, w, h);
    // The gradient centre sits 35% down the disc, and its radius is the remaining 65%.
    const juce::Point<float> from(w / 2.0f + 1.0f, 0.35f * h + 1.0f), to(w / 2.0f + 1.0f, h + 1.0f);

    if (getToggleState())
    {
        juce::ColourGradient lit(accent.colour(0), from, accent.colour(2), to, true);
        lit.addColour(0.7, accent.colour(1));
        g.setGradientFill(lit);
        g.fillEllipse(box);
        g.setColour(accent.colour(1).withAlpha(static_cast<juce::uint8>(89)));
        g.drawEllipse(-0.5f, -0.5f, w + 3.0f, h + 3.0f, 2.0f);
    }
    else
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(colours::lampOffLight), from, juce::Colour(colours::lampOffDark), to, true));
        g.fillEllipse(box);
    }
    g.setColour(juce::Colour(colours::lampOutline));
    g.drawEllipse(box, 1.0f);
}
} // namespace galdris_ui
