#pragma once

#include <cstddef>

namespace platform
{
// Whether JUCE's XML parser may be given the text: well-formed UTF-8 (see Utf8Text.h) whose
// elements nest at most maxDepth deep. The parser recurses once per level, so a few tens of
// thousands of levels end the process on its stack; the depth is counted the way that parser
// reads the text, including its way of ending an element at a malformed attribute.
bool isReadableXml(const char* text, std::size_t size, int maxDepth);

// The same for a plug-in state in JUCE's binary XML form (a magic number, a length, the text):
// whether the text that juce::AudioProcessor::getXmlFromBinary would parse is readable; true
// when there is no such text (that reader then gives nothing on its own).
bool isReadableXmlState(const void* data, int sizeInBytes, int maxDepth);
} // namespace platform
