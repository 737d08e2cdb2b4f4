#pragma once

#include <juce_graphics/juce_graphics.h>

namespace galdris_ui
{
// The maker's round badge: a brass ring cut by two slanted gaps, drawn into `area`.
void drawMakerBadge(juce::Graphics& g, juce::Rectangle<float> area);
} // namespace galdris_ui
