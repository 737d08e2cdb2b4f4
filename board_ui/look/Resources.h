#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// The pictures and the notices text compiled into the program, found by identifier
// ("knob_png") or by file name ("knob.png"). Any thread; the data lives for the process.
namespace board
{
inline constexpr int kResourceCount = 24;

// Null and size 0 for a null or unknown identifier.
const char* resourceByName(const char* identifier, int& size);
// Exact, case-sensitive file name; null and size 0 when none matches.
const char* resourceByFileName(const juce::String& fileName, int& size);

// Entry i of the two parallel lists (table order); null outside 0..kResourceCount-1.
const char* resourceIdentifier(int index);
const char* resourceFileName(int index);

// A compiled-in picture decoded once per process (JUCE's image cache keyed by the data's
// address); a null image when the resource is missing or does not decode.
juce::Image resourceImage(const juce::String& fileName);

// Test seam: while hidden, every lookup finds nothing, as in a build without the pictures.
void setResourcesHiddenForTesting(bool hidden);
} // namespace board
