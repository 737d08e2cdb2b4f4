#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace galdris_ui
{
// Three ARGB colours: 0 light (highlighted text), 1 middle (fills and outlines of active
// controls), 2 dark (deep fills). Passed by value.
struct Accent
{
    std::array<juce::uint32, 3> colours { 0xFF8FD8B4, 0xFF3F9E77, 0xFF14493A };

    juce::Colour colour(size_t index) const { return juce::Colour(colours[index]); }
};

// The default accent, or TOVREL_GALDRIS_PALETTE's three colours when it holds exactly three;
// the variable is read on every call.
Accent paletteAccent();
} // namespace galdris_ui
