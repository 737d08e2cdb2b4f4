/*
 * Holds the board editor's fixed lettering as compile-time constants, so no string object is built
 * before a painter asks for one. The literals are plain ASCII; symbols such as the back chevron
 * come from the glyph helpers and are joined on at the place of use. Leading and trailing spaces
 * are therefore part of the layout: they form the gap to the glyph or pedal name beside the text.
 */
#pragma once

// The texts the board editor draws.
namespace board::strings
{
// Letter spacing is typed into this text and the product line, while the tile versions hold the
// same words closed up; a change of wording has to be made in both.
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
inline constexpr const char* micWarning = "WARNING";
inline constexpr const char* micOff = "BUILT-IN MIC OFF";
inline constexpr const char* useMicAnyway = "USE THE MIC ANYWAY";
// After the pedal names ("Dorne", "Galdris" or "Dorne and Galdris").
inline constexpr const char* micOnePedal =
    " is a high-gain pedal and can feed back loudly through the built-in mic, on speakers or headphones. Plug in an interface to play your guitar or synth through it.";
// Differs from the one-pedal text only in "are", "pedals" and the closing "them".
inline constexpr const char* micTwoPedals =
    " are high-gain pedals and can feed back loudly through the built-in mic, on speakers or headphones. Plug in an interface to play your guitar or synth through them.";
inline constexpr const char* noticesTitle = "ACKNOWLEDGEMENTS";
inline constexpr const char* noticesDone = "Done";
inline constexpr const char* noticesLink = "OPEN-SOURCE NOTICES";
} // namespace board::strings
