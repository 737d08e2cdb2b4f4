#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

namespace platform
{
// Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms (so no hidden zero), no surrogates, nothing past U+10FFFF. JUCE keeps outside bytes in
// its strings as they came, and several of its string operations size their copy by decoding
// but copy the raw bytes, which overruns the copy when the text is not well-formed; outside
// text is checked with this before such operations reach it.
bool isWellFormedUtf8(const char* bytes, std::size_t size);

// A JUCE string of outside bytes that are meant as UTF-8 (file names read from a folder, texts
// from files and replies): each byte that starts no well-formed sequence becomes U+FFFD, so the
// string is always safe to copy and search. Well-formed text comes through unchanged.
juce::String textFromUtf8(const char* bytes, std::size_t size);
inline juce::String textFromUtf8(const std::string& text) { return textFromUtf8(text.data(), text.size()); }
} // namespace platform
