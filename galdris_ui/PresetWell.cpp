/*
 * Fills the area with a near-black rounded rectangle, its corner radius half the height.
 */
#include "galdris_ui/PresetWell.h"

namespace galdris_ui
{
void drawPresetWell(juce::Graphics& g, juce::Rectangle<float> area)
{
    const float radius = area.getHeight() / 2.0f;
    g.setColour(juce::Colour(0xFF0A090D));
    g.fillRoundedRectangle(area, radius);
}
} // namespace galdris_ui
