/*
 * Builds a sunken, pill-shaped slot from four layers, painted back to front: a vertical gradient
 * fill, a shadow under the top edge, a lit lower lip and a rim around the outside. The two middle
 * layers set their own clip inside a saved state, because the rim lies outside the shape and would
 * be lost if the clip stayed.
 */
#include "galdris_ui/presets/PresetWell.h"

namespace galdris_ui
{
void drawPresetWell(juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float radius = h / 2.0f;
    juce::Path shape;
    shape.addRoundedRectangle(area, radius);

    juce::ColourGradient depth(juce::Colour(0xFF020203), x, y, juce::Colour(0xFF1D1A24), x, y + h, false);
    depth.addColour(0.55, juce::Colour(0xFF0A090D));
    g.setGradientFill(depth);
    g.fillPath(shape);

    {
        // The inner shadow under the well's top edge.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(shape);
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(static_cast<juce::uint8>(230)), x, y,
                                               juce::Colours::transparentBlack, x, y + 0.6f * h, false));
        g.fillRect(area);
    }
    {
        // A catch of light along the lower inner lip.
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path lowerHalf;
        // At height 30 this clip begins 15 down and ends 1 below the well, so the full outline
        // drawn next shows only its lower half.
        lowerHalf.addRectangle(x - 1.0f, y + radius, w + 2.0f, h - radius + 1.0f);
        g.reduceClipRegion(lowerHalf);
        juce::ColourGradient lip(juce::Colours::white.withAlpha(0.0f), x, y, juce::Colours::white.withAlpha(0.0f), x + w, y,
                                 false);
        lip.addColour(0.5, juce::Colours::white.withAlpha(static_cast<juce::uint8>(76)));
        g.setGradientFill(lip);
        g.drawRoundedRectangle(area.reduced(0.75f), radius - 0.75f, 1.0f);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::black, x, y - 2.0f,
                                           juce::Colours::white.withAlpha(static_cast<juce::uint8>(41)), x, y + h + 2.0f,
                                           false));
    // Radius and rectangle grow by the same 1.5, which keeps the rim parallel to the well's edge.
    g.drawRoundedRectangle(area.expanded(1.5f), radius + 1.5f, 1.0f);
}
} // namespace galdris_ui
