#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace galdris_ui
{
// Colour and brand record the amp-capture processor hands to its face, by value.
struct Skin
{
    std::array<juce::uint32, 3> colours { 0xFF17281F, 0xFF102019, 0xFF071310 };
    juce::String brand { "QUORVANE" };
    bool photo = true;
    bool brass = true;
    bool second = true;
};
} // namespace galdris_ui
