#pragma once

#include <juce_graphics/juce_graphics.h>

namespace galdris_ui
{
// How the face sets its latency line between the left edge and the maker's name: the part before
// the first "  .  " on the line's baseline, and "RESAMPLED" one line lower when the text holds it.
// A long first part first loses letter spacing (down to 0.8), then shrinks until it fits.
struct LatencyLineFit
{
    juce::String first;
    bool resampled = false;
    float fontHeight = 7.0f;
    float tracking = 1.8f;
    float width = 0.0f;   // tracked width of `first`
    float centreX = 0.0f; // face coordinates
    float baseline = 722.0f;
    float resampledBaseline = 732.0f;
    float leftLimit = 36.0f;  // A
    float rightLimit = 0.0f;  // B: 8 units left of the maker's name
};

// Pure: the fit of one status text, in face coordinates. `font` is the line's face at any height.
LatencyLineFit fitLatencyLine(const juce::String& text, const juce::Font& font);
} // namespace galdris_ui
