#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace galdris::t3k
{
// Pictures of the catalogue: read, checked, decoded and sized. Any thread.

inline constexpr juce::int64 maxPictureBytes = 16 * 1024 * 1024;
inline constexpr std::int64_t maxPicturePixels = 40'000'000;
inline constexpr int pictureTimeoutMs = 15000;
inline constexpr int libraryPictureSide = 480;
inline constexpr float libraryPictureQuality = 0.85f;

// The picture scaled so that its longer side is at most maxSide (never enlarged, never 0 wide
// or high); the same image when it already fits.
juce::Image scaleToFit(const juce::Image& image, int maxSide);

// The picture without a border of one colour (the top-left pixel's) around it, each side cut at
// most to its two-fifths line; the same image when there is none.
juce::Image trimUniformBorder(const juce::Image& image);

// The width times height a PNG, JPEG or GIF header declares; nothing for other bytes or a header
// too short to say.
std::optional<std::int64_t> declaredPixels(const void* bytes, size_t size);

// The bytes decoded, or a null image: nothing decodable, a header that is not PNG, JPEG or GIF
// or declares more than maxPicturePixels, or a GIF whose blocks or first frame's codes are
// malformed (all refused before any decoding).
juce::Image decodePicture(const juce::MemoryBlock& bytes);

// The body of a plain GET of the address; empty for an address that isAllowedWebAddress refuses
// (nothing is read), a failed or cut-off transfer, a status other than 2xx or more than
// maxPictureBytes. Blocking; inside a tovrel::WorkerPool job the pool's stop cancels it.
juce::MemoryBlock readPicture(const juce::String& address);

// The library's JPEG of a tone picture: border trimmed, at most 480 pixels on its longer side,
// quality 0.85; empty on any failure. Blocking, as readPicture.
juce::MemoryBlock tonePictureJpeg(const juce::String& url);
} // namespace galdris::t3k
