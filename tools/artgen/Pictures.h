#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The board's pictures, drawn in code. Every picture is a pure function of its name: no
// clock, no system random source, and lettering only in DejaVu faces.
namespace artgen
{
struct Picture
{
    juce::String fileName;
    std::function<juce::Image()> draw;
};

// The 23 pictures in the order of the compiled-in table.
std::vector<Picture> allPictures();

} // namespace artgen
