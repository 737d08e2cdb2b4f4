/*
 * These captions, hints and confirmations are plain literals for the tray and the TONE3000 panel.
 * Each is an inline constexpr pointer, so including the header in several sources gives one shared
 * definition and costs no start-up work.
 */
#pragma once

// The text the library tray shows (its non-ASCII texts are in board_ui/Glyphs.h).
namespace galdris_ui::trayStrings
{
inline constexpr const char* importCaption = "IMPORT";
inline constexpr const char* clearCaption = "CLEAR";
inline constexpr const char* doneCaption = "DONE";

inline constexpr const char* myCaptures = "MY CAPTURES";
inline constexpr const char* myCabinets = "MY CABINETS";
inline constexpr const char* secondMark = "2ND";
inline constexpr const char* singleFiles = "SINGLE FILES";

inline constexpr const char* allChip = "ALL";
inline constexpr const char* recentChip = "RECENT";

inline constexpr const char* searchCaptures = "Search amp, pedal, maker, pack, tone";
inline constexpr const char* searchCabinets = "Search cabinets";

// The file types are spelled out here and in the cabinet sentence below, so both texts have to
// change together with what IMPORT accepts.
inline constexpr const char* noCapturesYet = "No captures yet. IMPORT .nam or .aidax files, or a .zip of them.";
inline constexpr const char* noCabinetsYet = "No cabinets yet. IMPORT .wav impulse responses, or a .zip of them.";
inline constexpr const char* noFavoritesYet = "No favorites yet. Click a star to add one.";
inline constexpr const char* nothingRecent = "Nothing loaded from the library yet.";
inline constexpr const char* nothingMatches = "Nothing matches.";

// The TONE3000 panel's kept lines after a model came in through the tray.
inline constexpr const char* keptInLibrary = "Kept in your library. Play.";
// The capitals repeat how the sentence names its target; only this line and the next tell the two
// players apart.
inline constexpr const char* loadedIntoSecond = "Loaded into SECOND GUITARIST. Play.";
inline constexpr const char* loadedIntoYou = "Loaded into YOU. Play.";
} // namespace galdris_ui::trayStrings
