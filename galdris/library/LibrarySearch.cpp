/*
 * Narrows and orders lists of library entries, and derives from them the pack names and gear types
 * they contain. The filters take their list by value and return it reduced, so they can be chained
 * and the caller's copy stays whole. A search text is first split into lower-case words, which are
 * then matched against a lower-cased join of the entry's fields. No state is kept between calls.
 */
#include "galdris/library/LibrarySearch.h"

#include "galdris/library/EntryLabels.h"
#include "galdris/library/Library.h"

#include <algorithm>
#include <array>

namespace galdris
{
namespace
{
constexpr std::size_t maxRecent = 15;
const std::string gearKeyPrefix = "gear:";

// remove_if keeps the remaining entries in their order, which the filters rely on; erase then cuts
// off the leftover tail.
template <typename Keep>
void keepOnly(std::vector<LibraryEntry>& list, Keep keep)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const LibraryEntry& entry) { return !keep(entry); }),
               list.end());
}
} // namespace

std::vector<LibraryEntry> keepKind(std::vector<LibraryEntry> list, bool captures)
{
    // An "IR" entry makes the comparison true, so it stays only when captures is false; other
    // formats stay only when it is true.
    keepOnly(list, [captures](const LibraryEntry& entry) { return (entry.format == "IR") != captures; });
    return list;
}

std::vector<LibraryEntry> filterEntries(std::vector<LibraryEntry> list, const std::string& key, const std::string& text)
{
    const bool recent = key == "recent";
    if (key == "fav")
        keepOnly(list, [](const LibraryEntry& entry) { return entry.favorite; });
    else if (recent)
    {
        keepOnly(list, [](const LibraryEntry& entry) { return entry.lastLoadedAt > 0; });
        std::stable_sort(list.begin(), list.end(),
                         [](const LibraryEntry& a, const LibraryEntry& b) { return a.lastLoadedAt > b.lastLoadedAt; });
    }
    else if (key.compare(0, gearKeyPrefix.size(), gearKeyPrefix) == 0)
    {
        // A key shorter than the prefix compares unequal and filters nothing. "gear:amp" keeps
        // exactly the type "amp", not "amp_cab", and a bare "gear:" keeps the entries without a
        // type.
        const auto type = key.substr(gearKeyPrefix.size());
        keepOnly(list, [&type](const LibraryEntry& entry) { return entry.gearType == type; });
    }

    if (const auto words = searchWords(text); !words.empty())
        keepOnly(list, [&words](const LibraryEntry& entry) { return entryMatches(entry, words); });

    // Cut only after the search, so a match in twentieth place by time is still found when fewer
    // than fifteen newer ones match.
    if (recent && list.size() > maxRecent)
        list.resize(maxRecent);
    return list;
}

std::vector<std::string> searchWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : lowerCopy(text))
    {
        if (c == ' ' || c == '\t')
        {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before the next word.
            // For repeated blanks the word is already empty and nothing is added.
            word.clear();
        }
        else
            word.push_back(c);
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

bool entryMatches(const LibraryEntry& entry, const std::vector<std::string>& words)
{
    // Joined by spaces, so a word may match across two fields.
    const auto haystack = lowerCopy(entryDisplayName(entry) + ' ' + entry.fileName + ' ' + entry.pack + ' '
                                    + entry.gearMake + ' ' + entry.gearModel + ' ' + entry.toneType + ' '
                                    + gearTypeLabel(entry.gearType));
    // With no words all_of is true, so an empty search matches every entry.
    return std::all_of(words.begin(), words.end(),
                       [&haystack](const std::string& word) { return haystack.find(word) != std::string::npos; });
}

std::vector<std::string> packNames(const std::vector<LibraryEntry>& list)
{
    std::vector<std::pair<std::string, std::string>> keyed; // lower-cased, as stored
    bool anySingle = false;
    for (const auto& entry : list)
    {
        // Packs are told apart by their stored spelling: "Live" and "live" are both listed, though
        // they share a sort key.
        if (entry.pack.empty())
            anySingle = true;
        else if (std::none_of(keyed.begin(), keyed.end(), [&](const auto& known) { return known.second == entry.pack; }))
            keyed.emplace_back(lowerCopy(entry.pack), entry.pack);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(keyed.size() + 1);
    for (auto& [lowered, pack] : keyed)
        names.push_back(std::move(pack));
    // Appended after the sort, because an empty name would otherwise come first.
    if (anySingle)
        names.emplace_back();
    return names;
}

std::vector<std::string> gearTypesPresent(const std::vector<LibraryEntry>& list)
{
    std::vector<std::string> types;
    for (const auto& entry : list)
        if (!entry.gearType.empty() && std::find(types.begin(), types.end(), entry.gearType) == types.end())
            types.push_back(entry.gearType);
    std::sort(types.begin(), types.end(), [](const std::string& a, const std::string& b) {
        // Known types have distinct ranks, so "pedal" (2) precedes "preamp" (6). Unknown ones all
        // share rank 7 and fall to the byte comparison.
        const int rankA = gearTypeRank(a), rankB = gearTypeRank(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });
    return types;
}

int gearTypeRank(const std::string& gearType)
{
    // The order here is the sort order of the gear types. A type not found yields the array's
    // size, so adding one also moves the rank of unknown types.
    static const std::array<std::string, 7> knownGearTypes { "amp",           "amp_cab",  "pedal", "amp_pedal",
                                                             "amp_pedal_cab", "full_rig", "preamp" };
    const auto found = std::find(knownGearTypes.begin(), knownGearTypes.end(), gearType);
    return static_cast<int>(found - knownGearTypes.begin());
}
} // namespace galdris
