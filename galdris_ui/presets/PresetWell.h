#pragma once

#include <juce_graphics/juce_graphics.h>

namespace galdris_ui
{
// The dark recessed well behind the preset bar's arrows and box.
void drawPresetWell(juce::Graphics& g, juce::Rectangle<float> area);
} // namespace galdris_ui
