/*
 * Feeds hand-built entry lists to the search functions and compares the file names that come back,
 * so both the choice and the order are checked, without touching the disk. A filter takes a chip
 * key and a search text, and an entry must pass both; the "recent" key then also sorts by load
 * time and cuts the result to fifteen. The remaining tests cover the split between cabinets and
 * other models, and the order of pack names and gear types.
 */
#include "galdris/library/LibrarySearch.h"
#include "tests/galdris/library/SearchEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using galdris::LibraryEntry;

// Leaves all other fields at their defaults. The tests rely on that: an entry whose lastLoadedAt
// was not set counts as never loaded and stays out of "recent".
LibraryEntry entry(const std::string& fileName)
{
    LibraryEntry e;
    e.fileName = fileName;
    e.format = "NAM";
    return e;
}

std::vector<std::string> fileNames(const std::vector<LibraryEntry>& list)
{
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(e.fileName);
    return names;
}

using Names = std::vector<std::string>;

TEST(LibrarySearch, SearchWordsMatchEveryTextFieldButTheSourceAndTheFormat)
{
    auto brisk = entry("verb.nam");
    brisk.gearMake = "Brisk";
    brisk.gearModel = "Duo Verb";
    auto rig = entry("rig.nam");
    rig.gearType = "full_rig";
    // Renamed so that the word "rig" can match through the gear type only and not through the file
    // name.
    rig.fileName = "stage.nam";
    auto sourced = entry("sourced.nam");
    sourced.source.toneTitle = "Golden Tone";
    sourced.source.creator = "someone";
    sourced.toneType = "high_gain";
    sourced.pack = "Vault";
    const std::vector<LibraryEntry> list { brisk, rig, sourced };

    // Words are split at spaces and tabs, compared without regard to case, and found anywhere
    // inside a field, in any order. Each word may match in a different field: in the last row
    // "verb.nam" is in the file name, "brisk" in the make and "duo" in the model. "brisk rig"
    // keeps nothing because each of the two entries has just one of the words.
    const struct
    {
        const char* text;
        Names kept;
    } cases[] = {
        { "", { "verb.nam", "stage.nam", "sourced.nam" } },
        { " \t  \t", { "verb.nam", "stage.nam", "sourced.nam" } },
        { "BRISK duo", { "verb.nam" } },
        { "duo\tBRISK", { "verb.nam" } },
        { "brisk rig", {} },               // every word must occur
        { "rig", { "stage.nam" } },        // only in the gear label "Full rig"
        { "golden", {} },                  // the tone title is not searched
        { "someone", {} },                 // nor the creator
        { "high_gain vault", { "sourced.nam" } },
        { "nam", { "verb.nam", "stage.nam", "sourced.nam" } }, // the file name's extension
        { "ed.n", { "sourced.nam" } },     // punctuation is part of a word
        { "verb verb.nam brisk duo", { "verb.nam" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNames(galdris::filterEntries(list, "all", c.text)), c.kept) << '"' << c.text << '"';

    // The format is not searched: an IR cabinet named otherwise does not match "ir".
    auto cabinet = entry("box.wav");
    cabinet.format = "IR";
    EXPECT_FALSE(galdris::entryMatches(cabinet, { "ir" }));
    // Runs of blanks and blanks at either end yield no empty words, and the words come back in
    // lower case, which is the form entryMatches is given above.
    EXPECT_EQ(galdris::searchWords("  Duo\tVERB  x "), (Names { "duo", "verb", "x" }));
}

TEST(LibrarySearch, ChipKeysKeepFavouritesRecentAndOneGearType)
{
    std::vector<LibraryEntry> list;
    for (const auto& [name, gear, favorite] : { std::tuple { "a.nam", "amp", true }, std::tuple { "b.nam", "amp_cab", false },
                                                std::tuple { "c.nam", "", true }, std::tuple { "d.nam", "Amp", false } })
    {
        auto e = entry(name);
        e.gearType = gear;
        e.favorite = favorite;
        list.push_back(e);
    }
    // Keys are matched exactly, and an unknown one such as "FAV", or "gear" without its colon,
    // filters nothing, just like "all". "recent" is known but keeps nothing here, since none of
    // the four entries has a load time.
    const struct
    {
        const char* key;
        Names kept;
    } cases[] = {
        { "all", { "a.nam", "b.nam", "c.nam", "d.nam" } },
        { "fav", { "a.nam", "c.nam" } },
        { "gear:amp", { "a.nam" } },      // exact: not amp_cab, not Amp
        { "gear:amp_cab", { "b.nam" } },
        { "gear:", { "c.nam" } },         // only the empty gear type
        { "gear", { "a.nam", "b.nam", "c.nam", "d.nam" } },
        { "FAV", { "a.nam", "b.nam", "c.nam", "d.nam" } },
        { "recent", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNames(galdris::filterEntries(list, c.key, "")), c.kept) << c.key;
}

TEST(LibrarySearch, RecentIsNewestFirstStableForOneSecondAndCutToFifteenAfterTheSearch)
{
    std::vector<LibraryEntry> list;
    list.push_back(entry("never.nam"));
    auto same1 = entry("same-a.nam");
    same1.lastLoadedAt = 500;
    auto older = entry("older.nam");
    older.lastLoadedAt = 100;
    auto same2 = entry("same-b.nam");
    same2.lastLoadedAt = 500;
    auto newest = entry("newest.nam");
    newest.lastLoadedAt = 900;
    // The two entries loaded at 500 are separated by an older one, so they end up adjacent only
    // through sorting and must keep their list order. never.nam drops out.
    list.insert(list.end(), { same1, older, same2, newest });
    EXPECT_EQ(fileNames(galdris::filterEntries(list, "recent", "")),
              (Names { "newest.nam", "same-a.nam", "same-b.nam", "older.nam" }));

    // Twenty loaded entries, ten of them "match": the cut comes after the search.
    std::vector<LibraryEntry> many;
    // Even numbers become "match-", and a higher number means a later load. The fifteen newest are
    // 5 to 19, with only seven even numbers among them, so cutting before the search would give 7
    // matches instead of 10.
    for (int i = 0; i < 20; ++i)
    {
        auto e = entry((i % 2 == 0 ? "match-" : "other-") + std::to_string(100 + i) + ".nam");
        e.lastLoadedAt = 1000 + i;
        many.push_back(e);
    }
    EXPECT_EQ(galdris::filterEntries(many, "recent", "").size(), 15u);
    const auto matched = galdris::filterEntries(many, "recent", "match");
    ASSERT_EQ(matched.size(), 10u);
    // Number 18 is the newest match, loaded at 1018; number 19 is newer but is an "other-" entry.
    EXPECT_EQ(matched.front().fileName, "match-118.nam");
    EXPECT_EQ(galdris::filterEntries(many, "all", "").size(), 20u); // only "recent" is cut

    // Loaded in one second: list order stays, however many there are.
    std::vector<LibraryEntry> sameSecond;
    Names expected;
    // Forty entries share just two load times. A short list can come out in order even from an
    // unstable sort, so a longer one is used.
    for (int i = 0; i < 40; ++i)
    {
        auto e = entry("same-" + std::to_string(100 + i) + ".nam");
        e.lastLoadedAt = i % 3 == 0 ? 7000 : 6000;
        sameSecond.push_back(e);
    }
    // The multiples of 3 from 0 to 39 are the newer group and give 14 names. The second loop then
    // adds a single one, same-101.nam, to reach fifteen.
    for (int i = 0; i < 40 && expected.size() < 15; i += 3)
        expected.push_back(sameSecond[static_cast<size_t>(i)].fileName);
    for (int i = 1; i < 40 && expected.size() < 15; ++i)
        if (i % 3 != 0)
            expected.push_back(sameSecond[static_cast<size_t>(i)].fileName);
    EXPECT_EQ(fileNames(galdris::filterEntries(sameSecond, "recent", "")), expected);
}

TEST(LibrarySearch, KindsPacksAndGearTypes)
{
    auto cabinet = entry("box.wav");
    cabinet.format = "IR";
    auto lowerIr = entry("odd.wav");
    lowerIr.format = "ir"; // not a cabinet: the test is case-sensitive
    auto aida = entry("model.json");
    aida.format = "AIDA-X";
    const std::vector<LibraryEntry> kinds { cabinet, entry("a.nam"), lowerIr, aida };
    // True keeps everything whose format is not exactly "IR", false keeps only the cabinets; the
    // list order stays in both cases.
    EXPECT_EQ(fileNames(galdris::keepKind(kinds, true)), (Names { "a.nam", "odd.wav", "model.json" }));
    EXPECT_EQ(fileNames(galdris::keepKind(kinds, false)), (Names { "box.wav" }));

    std::vector<LibraryEntry> packed;
    for (const char* pack : { "beta", "Alpha", "beta", "" })
    {
        auto e = entry("x.nam");
        e.pack = pack;
        packed.push_back(e);
    }
    // Each pack is named once, in sorted order, but the empty name for single files goes last,
    // where a plain sort would put it first.
    EXPECT_EQ(galdris::packNames(packed), (Names { "Alpha", "beta", "" }));
    packed.pop_back();
    EXPECT_EQ(galdris::packNames(packed), (Names { "Alpha", "beta" })); // no single files, no ""

    std::vector<LibraryEntry> geared;
    for (const char* gear : { "preamp", "zither", "amp", "banjo", "", "amp", "full_rig" })
    {
        auto e = entry("x.nam");
        e.gearType = gear;
        geared.push_back(e);
    }
    // Known types come first by rank, here 0, 5 and 6. Unknown ones share rank 7 and follow by
    // name; duplicates and the empty type are dropped.
    EXPECT_EQ(galdris::gearTypesPresent(geared), (Names { "amp", "full_rig", "preamp", "banjo", "zither" }));

    const struct
    {
        const char* type;
        int rank;
    } ranks[] = { { "amp", 0 },      { "amp_cab", 1 },   { "pedal", 2 }, { "amp_pedal", 3 }, { "amp_pedal_cab", 4 },
                  { "full_rig", 5 }, { "preamp", 6 },    { "Amp", 7 },   { "", 7 },          { "zither", 7 } };
    for (const auto& r : ranks)
        EXPECT_EQ(galdris::gearTypeRank(r.type), r.rank) << r.type;
}

TEST(LibrarySearch, FiveThousandEntriesKeepWhatTheSearchAndTheRecentCutAllow)
{
    // Their speed at this size is measured in bench/galdris (LibrarySearchBench), not here.
    const auto list = galdris_test::searchEntries(5000);
    // The multiples of 15 from 0 to 4995 number 334, one more than 5000 / 15 rounded down, because
    // 0 counts as well.
    EXPECT_EQ(galdris::filterEntries(list, "all", "brisk duo").size(), 334u); // multiples of 15
    EXPECT_EQ(galdris::filterEntries(list, "recent", "").size(), 15u);
}
} // namespace
