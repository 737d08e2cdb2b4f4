#pragma once

#include <cstddef>

namespace platform
{
// Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms (so no hidden zero), no surrogates, nothing past U+10FFFF. JUCE keeps outside bytes in
// its strings as they came, and several of its string operations size their copy by decoding
// but copy the raw bytes, which overruns the copy when the text is not well-formed; outside
// text is checked with this before such operations reach it.
bool isWellFormedUtf8(const char* bytes, std::size_t size);
} // namespace platform
