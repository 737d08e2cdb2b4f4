#pragma once

#include <juce_core/juce_core.h>

namespace tovrel
{
// JSON text from outside (a reply, a cache file) to a var; void when it is not valid JSON, nests
// arrays and objects deeper than maxJsonDepth (JUCE's parser recurses without limit, so a reply
// of nested "[" would overflow the stack) or holds a number whose integer part passes 64 bits
// (JUCE's parser would overflow adding up its digits).
inline constexpr int maxJsonDepth = 64;
juce::var parseJson(const juce::String& text);
} // namespace tovrel
