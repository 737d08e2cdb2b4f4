#pragma once

#include <juce_graphics/juce_graphics.h>

namespace board
{
// Writes the image as an opaque 8-bit RGB PNG with fast compression. A 2560 x 1600 picture
// of the grainy board takes JUCE's PNG writer about two seconds; this takes a fraction.
bool writeSnapshotPng(const juce::Image& image, juce::OutputStream& out);
} // namespace board
