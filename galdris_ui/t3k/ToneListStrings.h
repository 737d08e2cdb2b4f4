#pragma once

// The text of the TONE3000 panel's tone lists (views MY TONE3000 and browse); the favourites
// chip's star is in board_ui/look/Glyphs.h.
namespace galdris_ui::toneListStrings
{
inline constexpr const char* downloadedChip = "DOWNLOADED";
inline constexpr const char* createdChip = "CREATED";
inline constexpr const char* allChip = "ALL";
inline constexpr const char* ampChip = "AMP";
inline constexpr const char* ampCabChip = "AMP + CAB";
inline constexpr const char* pedalChip = "PEDAL";

inline constexpr const char* trending = "TRENDING";
inline constexpr const char* results = "RESULTS";

inline constexpr const char* loading = "Loading...";
inline constexpr const char* noFavorites = "No favorites on TONE3000 yet.";
inline constexpr const char* nothingCreated = "Nothing created on TONE3000 yet.";
inline constexpr const char* noCapturesDownloaded = "No captures downloaded yet. BROWSE TONE3000 to find some.";
inline constexpr const char* noCabinetsDownloaded = "No cabinets downloaded yet. BROWSE TONE3000 to find some.";
inline constexpr const char* nothingMatches = "Nothing matches.";

// A failed page request: opening + the client's error text + closing.
inline constexpr const char* didNotAnswerOpening = "TONE3000 did not answer (";
inline constexpr const char* didNotAnswerClosing = ").";

inline constexpr const char* captureSingular = "CAPTURE";
inline constexpr const char* capturePlural = "CAPTURES";
inline constexpr const char* detailSeparator = "  .  ";
} // namespace galdris_ui::toneListStrings
