/*
 * Paints a toggle switch either as shading over a picture already beneath it or as a complete
 * drawing. The button flips its own toggle state on a click; painting reads that state for the
 * glow and the down flag for the press, so the two can show together.
 */
#include "board_ui/widgets/FootSwitch.h"

#include "board_ui/look/Palette.h"
#include "board_ui/look/WembrelAssets.h"

namespace wembrel_ui
{
namespace palette = board::palette::foot;

FootSwitch::FootSwitch() : juce::Button("foot") { setClickingTogglesState(true); }

void FootSwitch::paintButton(juce::Graphics& g, bool, bool down)
{
    const float width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    const float cx = width / 2.0f, cy = height / 2.0f;
    const float r = std::min(width, height) / 2.0f - 2.0f;
    const bool on = getToggleState();

    if (assetsPresent())
    {
        // Lengths are in units of a 68-wide design: at 68 pixels the cap is 49.8 wide and starts
        // at 9.1.
        const float u = width / 68.0f;
        const float d = 49.8f * u; // the base picture's cap
        const juce::Rectangle<float> box(cx - d / 2.0f, cy - d / 2.0f, d, d);
        if (down)
        {
            g.setColour(juce::Colour(palette::pressShade));
            g.fillEllipse(box);
        }
        if (! on || snapshotBase())
            return;
        g.setColour(juce::Colour(palette::glowRing));
        // Widest stroke first, from 10.3 down to 3.7 units on the same outline, so the narrower
        // rings lie on top.
        for (int i = 4; i >= 1; --i)
            g.drawEllipse(box, (2.2f * static_cast<float>(i) + 1.5f) * u);
        g.setColour(juce::Colour(palette::ring));
        g.drawEllipse(box, 1.6f * u);
        return;
    }

    if (on)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(palette::glowCentre), cx, cy, juce::Colour(palette::glowEdge), cx,
                                               cy - 1.4f * r, true));
        // Reaches past the base, which is filled next and covers the middle, leaving a halo.
        g.fillEllipse(cx - 1.35f * r, cy - 1.35f * r, 2.7f * r, 2.7f * r);
    }
    g.setColour(juce::Colour(palette::base));
    g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);

    // A pressed cap shrinks from 0.86 r to 0.8 r, showing more of the base.
    const float k = (down ? 0.8f : 0.86f) * r;
    juce::ColourGradient cap(juce::Colour(palette::capLight), cx, cy - k, juce::Colour(palette::capDark), cx, cy + k, false);
    cap.addColour(0.5, juce::Colour(palette::capMiddle));
    g.setGradientFill(cap);
    g.fillEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour(juce::Colour(on ? palette::capEdgeOn : palette::capEdgeOff));
    g.drawEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k, on ? 2.0f : 1.0f);

    g.setColour(juce::Colour(palette::highlight));
    g.fillEllipse(cx - 0.5f * k, cy - 0.6f * k, 0.3f * k, 0.3f * k);
}
} // namespace wembrel_ui
