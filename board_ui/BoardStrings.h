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
inline constexpr const char* outputMuted = "OUTPUT MUTED";
inline constexpr const char* closeLabel = "CLOSE "; // followed by the times glyph
inline constexpr const char* referenceLabel = "A 440";
inline constexpr const char* coachTitle = "Tune up here.";
inline constexpr const char* coachBody =
    "Click the input jack and the tuner opens over the board. The board goes quiet while you tune; click again to play.";
inline constexpr const char* gotIt = "GOT IT";
} // namespace board::strings
