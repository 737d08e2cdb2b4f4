#pragma once

#include <juce_core/juce_core.h>

namespace tovrel
{
// JSON text from outside (a reply, a cache file) to a var; void when it is not valid JSON or
// nests arrays and objects deeper than maxJsonDepth (JUCE's parser recurses without limit, so
// a reply of nested "[" would overflow the stack).
inline constexpr int maxJsonDepth = 64;
juce::var parseJson(const juce::String& text);
} // namespace tovrel
