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

// The amp-capture pedal face's body photograph: a plain dark green texture of 1080 x 2058
// pixels, written as a JPEG and compiled in on its own.
inline constexpr const char* kFacePhotoFileName = "galdris-face.jpg";
inline constexpr float kFacePhotoQuality = 0.82f;
juce::Image drawFacePhoto();
} // namespace artgen
