/*
 * Gives the painters one set of colour constants plus a helper for drawing them fainter. The
 * values are plain integers, so they are compile-time constants and become a juce::Colour only
 * where they are drawn. Nearly all are opaque, and a painter that wants a softer look lowers the
 * alpha itself.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The amp-capture pedal face's fixed colours (0xAARRGGBB), shared by its painters.
namespace galdris_ui::colours
{
inline constexpr juce::uint32 ivoryInk = 0xFFECE4D3;
inline constexpr juce::uint32 engraveShadow = 0xFF000000;
inline constexpr juce::uint32 engraveHighlight = 0xFFFFFFFF;

inline constexpr juce::uint32 knobShadow = 0xFF181614;
inline constexpr juce::uint32 knobLight = 0xFFF2D489;
inline constexpr juce::uint32 knobMiddle = 0xFFC39B46;
inline constexpr juce::uint32 knobDark = 0xFF6F5320;
inline constexpr juce::uint32 knobOutline = 0xFF4C3A16;
inline constexpr juce::uint32 knobTicks = 0xFF5A451C;
inline constexpr juce::uint32 knobCentre = 0xFF2A2113;
inline constexpr juce::uint32 knobPointer = 0xFFEFE6D2;
inline constexpr juce::uint32 glint = 0xFFFFFFFF;

inline constexpr juce::uint32 badgeLight = 0xFFE8CF85;
inline constexpr juce::uint32 badgeMiddle = 0xFFC7A24A;
inline constexpr juce::uint32 badgeDark = 0xFF9A7528;

inline constexpr juce::uint32 footGlow = 0xFFFFD98A;
// Alpha is zero but red, green and blue equal footRimLit, so a gradient ending here fades out
// through amber rather than towards black.
inline constexpr juce::uint32 footGlowEdge = 0x00FF9D2E;
inline constexpr juce::uint32 footWell = 0xFF0C1A17;
inline constexpr juce::uint32 footCapLight = 0xFFFDFDFD;
inline constexpr juce::uint32 footCapMiddle = 0xFFB9BEC2;
inline constexpr juce::uint32 footCapDark = 0xFF6A6F73;
inline constexpr juce::uint32 footRimLit = 0xFFFF9D2E;
inline constexpr juce::uint32 footRimOff = 0xFF4A4E51;

inline constexpr juce::uint32 lampOffLight = 0xFF3D3A33;
inline constexpr juce::uint32 lampOffDark = 0xFF1C1A17;
inline constexpr juce::uint32 lampOutline = 0xFF322E28;

inline constexpr juce::uint32 pillFill = 0xFF221D19;
inline constexpr juce::uint32 pillCaption = 0xFFE8E2D2;
// The last two entries repeat knobMiddle and knobDark, so a change to the knobs' brass has to be
// made here as well.
inline constexpr std::array<juce::uint32, 3> pillPalette { 0xFFF0D596, 0xFFC39B46, 0xFF6F5320 };

inline constexpr juce::uint32 quietInk = 0xFFD9D4CC; // unlit captions and unchosen labels
inline constexpr juce::uint32 dimInk = 0xFF6A6A70;   // everything of an inactive chip
inline constexpr juce::uint32 chipBase = 0xFF121012;

inline constexpr juce::uint32 plateIvory = 0xFFEEE8D6;
inline constexpr juce::uint32 plateInk = 0xFF565C50;     // hints, empty sentence, creator, chevrons, dividers
inline constexpr juce::uint32 plateDarkInk = 0xFF20261E; // the capture name, a hovered chevron
inline constexpr juce::uint32 plateNotice = 0xFF9A3A2A;  // load errors
inline constexpr juce::uint32 plateOffCaption = 0xFFE9E3D2;
// Stored opaque although a veil has to let the plate show through, so its painter must set the
// alpha.
inline constexpr juce::uint32 plateShade = 0xFF000000;   // outline, off veil, strip over a picture
inline constexpr juce::uint32 plateHighlight = 0xFFFFFFFF;
inline constexpr juce::uint32 powerHover = 0xFFFFD98A;
inline constexpr juce::uint32 powerLit = 0xFFFF9D2E;
inline constexpr juce::uint32 powerBodyLight = 0xFFF4F5F6;
inline constexpr juce::uint32 powerBodyMiddle = 0xFFD2D6D9;
inline constexpr juce::uint32 powerBodyDark = 0xFF9DA2A6;
inline constexpr juce::uint32 powerWell = 0xFF2A2B2C;
inline constexpr juce::uint32 powerRingOff = 0xFF57544C;
inline constexpr juce::uint32 powerCapLight = 0xFFF2F3F4;
inline constexpr juce::uint32 powerCapDark = 0xFFAEB3B7;
inline constexpr juce::uint32 powerSymbolOff = 0xFF7D8186;

inline constexpr juce::uint32 valueEditorBackground = 0xFFEEE8D6;
inline constexpr juce::uint32 valueEditorText = 0xFF20261E;

// Returns the colour with its alpha scaled by k and rounded, as the disabled looks draw.
inline juce::Colour scaledAlpha(juce::Colour colour, float k)
{
    // The limit comes before the cast because a byte would wrap: alpha 255 with k = 2 is 510,
    // which is held at 255 instead of becoming 254. Alpha 200 with k = 0.35 gives 70. The existing
    // alpha is scaled, not replaced, so a transparent colour stays transparent.
    return colour.withAlpha(static_cast<juce::uint8>(juce::jlimit(0, 255, juce::roundToInt(colour.getAlpha() * k))));
}
} // namespace galdris_ui::colours
