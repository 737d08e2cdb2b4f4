#pragma once

// The text the library tray shows (its non-ASCII texts are in board_ui/look/Glyphs.h).
namespace galdris_ui::trayStrings
{
inline constexpr const char* importCaption = "IMPORT";
inline constexpr const char* clearCaption = "CLEAR";
inline constexpr const char* doneCaption = "DONE";

inline constexpr const char* myCaptures = "MY CAPTURES";
inline constexpr const char* myCabinets = "MY CABINETS";
inline constexpr const char* tone3000Half = "TONE3000"; // the toggle's right half, painted as the logo
inline constexpr const char* secondMark = "2ND";
inline constexpr const char* singleFiles = "SINGLE FILES";

inline constexpr const char* allChip = "ALL";
inline constexpr const char* recentChip = "RECENT";

inline constexpr const char* searchCaptures = "Search amp, pedal, maker, pack, tone";
inline constexpr const char* searchCabinets = "Search cabinets";

inline constexpr const char* noCapturesYet = "No captures yet. IMPORT .nam or .aidax files, or a .zip of them.";
inline constexpr const char* noCabinetsYet = "No cabinets yet. IMPORT .wav impulse responses, or a .zip of them.";
inline constexpr const char* noFavoritesYet = "No favorites yet. Click a star to add one.";
inline constexpr const char* nothingRecent = "Nothing loaded from the library yet.";
inline constexpr const char* nothingMatches = "Nothing matches.";

// The row menu of a library entry.
inline constexpr const char* menuLoad = "Load";
inline constexpr const char* menuAddFavorite = "Add to Favorites";
inline constexpr const char* menuRemoveFavorite = "Remove from Favorites";
inline constexpr const char* menuShowFile = "Show in File Explorer";
inline constexpr const char* menuRemove = "Remove from Library";

// The IMPORT chooser.
inline constexpr const char* importCapturesTitle = "Import captures (files or .zip packs)";
inline constexpr const char* importCabinetsTitle = "Import cabinets (files or .zip packs)";
inline constexpr const char* importPatterns = "*.nam;*.aidax;*.json;*.wav;*.zip";

// The TONE3000 panel's kept lines after a model came in through the tray.
inline constexpr const char* keptInLibrary = "Kept in your library. Play.";
inline constexpr const char* loadedIntoSecond = "Loaded into SECOND GUITARIST. Play.";
inline constexpr const char* loadedIntoYou = "Loaded into YOU. Play.";
} // namespace galdris_ui::trayStrings
