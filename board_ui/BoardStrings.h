#pragma once

// The texts the board editor draws.
namespace board::strings
{
inline constexpr const char* maker = "T O V R E L";
inline constexpr const char* product = "Q U O R V A N E";
inline constexpr const char* jackIn = "IN";
inline constexpr const char* jackOut = "OUT";
inline constexpr const char* faderCaption = "MASTER";
inline constexpr const char* faderMute = "MUTE";
inline constexpr const char* focusBack = "  B O A R D"; // follows the back chevron glyph
inline constexpr const char* tileMaker = "TOVREL";
inline constexpr const char* tileProduct = "QUORVANE";
inline constexpr const char* houseChain = "  HOUSE CHAIN"; // follows the reset arrow glyph
} // namespace board::strings
