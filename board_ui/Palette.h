/*
 * Holds the colours as packed compile-time integers, where an alpha byte below FF lets what is
 * already painted show through.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The board editor's colours (0xAARRGGBB).
namespace board::palette
{
inline constexpr juce::uint32 backgroundTop = 0xFF221B15;
inline constexpr juce::uint32 backgroundMiddle = 0xFF120D09; // at 0.6 of the height
inline constexpr juce::uint32 backgroundBottom = 0xFF0A0705;
inline constexpr juce::uint32 boardShadow = 0xBF000000;
inline constexpr juce::uint32 corkFallback = 0xFF8A5A2C;
// Alpha 1A is 26 of 255, about a tenth, so this only slightly darkens what lies under it.
inline constexpr juce::uint32 corkVeil = 0x1A000000;
inline constexpr juce::uint32 boardBorder = 0xE6140C06;
inline constexpr juce::uint32 emblemLight = 0xFFF2D489;
inline constexpr juce::uint32 emblemDark = 0xFF8A6A2E;
inline constexpr juce::uint32 makerInk = 0xFFEFE6D2;
inline constexpr juce::uint32 productInk = 0xFFCFC4AB;
// Same red, green and blue as emblemLight at 40% alpha (66 is 102 of 255); a change to one does
// not carry over to the other.
inline constexpr juce::uint32 dropOutline = 0x66F2D489;
inline constexpr juce::uint32 arrowHighlight = 0x59FFF4DC;
inline constexpr juce::uint32 arrowInk = 0xFF0D0A08;
inline constexpr juce::uint32 jackShadow = 0x8C000000;
inline constexpr juce::uint32 jackLight = 0xFFFDFDFD;
inline constexpr juce::uint32 jackMiddle = 0xFFB9BEC2;
inline constexpr juce::uint32 jackDark = 0xFF6A6F73;
inline constexpr juce::uint32 jackHole = 0xFF14100C;
inline constexpr juce::uint32 jackLabel = 0xFFEFE6D2;
} // namespace board::palette
