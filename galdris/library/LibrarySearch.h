#pragma once

#include "galdris/library/LibraryEntry.h"

#include <string>
#include <vector>

namespace galdris
{
// The tray's list functions: kind, chip and search filters and the lists its groups and gear
// chips are built from. They touch no file.

// The captures (true) or the cabinets (false) of the list, in their order; format "IR",
// exactly, marks a cabinet.
std::vector<LibraryEntry> keepKind(std::vector<LibraryEntry> list, bool captures);

// The list for a chip key ("fav", "recent", "gear:<type>", anything else for all) and a search
// text. "recent" is newest first, equal times in list order, at most 15 after the search.
std::vector<LibraryEntry> filterEntries(std::vector<LibraryEntry> list, const std::string& key,
                                        const std::string& text);

// The lower-cased words of a search text, split at spaces and tabs.
std::vector<std::string> searchWords(const std::string& text);

// Whether every word occurs in the entry's display name, file name, pack, gear make and model,
// tone type or gear label. The source record and the format are not searched.
bool entryMatches(const LibraryEntry& entry, const std::vector<std::string>& words);

// The distinct packs in name order without regard to case, then "" when a single file is there.
std::vector<std::string> packNames(const std::vector<LibraryEntry>& list);

// The distinct non-empty gear types, known ones in their fixed order, the others after them
// byte by byte.
std::vector<std::string> gearTypesPresent(const std::vector<LibraryEntry>& list);

// The place of a gear type among the known ones, 7 for any other.
int gearTypeRank(const std::string& gearType);
} // namespace galdris
