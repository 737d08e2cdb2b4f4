#pragma once

#include <juce_graphics/juce_graphics.h>

// The fixed colours of the library tray and the TONE3000 panel (0xAARRGGBB), and the one way
// they lighten a colour.
namespace galdris_ui
{
namespace trayColours
{
inline constexpr juce::uint32 body = 0xFF0B0E0C;
inline constexpr juce::uint32 toggleBody = 0xFF121011;
inline constexpr juce::uint32 toggleSeparator = 0xFF3C3832;
inline constexpr juce::uint32 quiet = 0xFFD9D4CC; // unchosen toggle label, unchosen chip label, header triangle
inline constexpr juce::uint32 ivory = 0xFFECE4D3;
inline constexpr juce::uint32 muted = 0xFF6A6A70;
inline constexpr juce::uint32 statusInk = 0xFFD98A7A;
inline constexpr juce::uint32 boxFill = 0x10FFFFFF; // search box and unchosen chip
inline constexpr juce::uint32 headerHover = 0x0CFFFFFF;
inline constexpr juce::uint32 entryHover = 0x0EFFFFFF;
inline constexpr juce::uint32 headerDivider = 0x14FFFFFF;
} // namespace trayColours

// Each channel c becomes 255 - (255 - c) / (1 + amount), alpha kept: JUCE's Colour::brighter.
inline juce::Colour brighten(juce::Colour colour, float amount) { return colour.brighter(amount); }
} // namespace galdris_ui
