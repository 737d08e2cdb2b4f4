/*
 * Paints a ring through a clip with two slanted slots, so whatever lies behind shows through the
 * gaps instead of being painted over.
 */
#include "galdris_ui/look/MakerBadge.h"

#include "galdris_ui/face/FaceColours.h"

#include <cmath>

namespace galdris_ui
{
void drawMakerBadge(juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto centre = area.getCentre();
    const float r = area.getWidth() / 2.0f - 1.0f;

    // Two bars, their tops leaning right, become holes in the clip that cut the ring.
    juce::Path bars;
    for (const float side : { -0.16f, 0.16f })
        bars.addRectangle(side * r - 0.065f * r, -1.2f * r, 0.13f * r, 2.4f * r);
    // With y pointing down, the negative shear moves the tops right: at 1.2r above the centre by
    // about 0.21r.
    bars.applyTransform(juce::AffineTransform::shear(std::tan(juce::degreesToRadians(-10.0f)), 0.0f)
                            .translated(centre.x, centre.y));
    juce::Path clip;
    clip.addRectangle(area.expanded(2.0f));
    clip.addPath(bars);
    // Even-odd filling counts a bar inside the rectangle twice, which makes it a hole; non-zero
    // winding would fill it in.
    clip.setUsingNonZeroWinding(false);

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(clip);
    juce::ColourGradient ring(juce::Colour(colours::badgeLight), area.getTopLeft(), juce::Colour(colours::badgeDark),
                              area.getBottomRight(), false);
    ring.addColour(0.5, juce::Colour(colours::badgeMiddle));
    g.setGradientFill(ring);
    g.drawEllipse(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 0.26f * r);
}
} // namespace galdris_ui
