/*
 * Checks how the library lists a folder: each test fills a fresh folder, calls entries() on a
 * library over it and compares the names, their order and their metadata. The metadata has two
 * sources that the tests spoil separately. One is a JSON sidecar beside each model, rebuilt by
 * loading the model when it can't be used; the other is the folder-wide .library.json, which
 * supplies pack, favorite, load time and source. A counter of model loads tells a listing served
 * from sidecars from one that had to rebuild them. The last tests cover the grouping, text and
 * path helpers, which need no folder.
 */
#include "galdris/library/Library.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using nlohmann::json;

std::vector<std::string> namesOf(const std::vector<galdris::LibraryEntry>& entries)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.fileName);
    return names;
}

// Gives a pointer into the caller's vector, so the vector must outlive it. An absent name gives
// null, which is why callers assert on the result before they read a field.
const galdris::LibraryEntry* find(const std::vector<galdris::LibraryEntry>& entries, const std::string& name)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.fileName == name; });
    return found == entries.end() ? nullptr : &*found;
}

TEST(LibraryEntries, ListsOnlyTheFolderCapturesModelsAndCabinets)
{
    const auto folder = freshFolder("kinds");
    const auto elsewhere = freshFolder("kinds-outside");
    writeCapture(folder, "amp.NAM");
    writeText(folder / "amp.nam.json", "{}");
    writeText(folder / ".library.json", "{}");
    writeText(folder / "notes.txt", "notes");
    writeCapture(folder, ".hidden.nam");
    // A directory and a FIFO with a model's extension show that the extension alone does not make
    // an entry. Opening a FIFO that has no writer would also block the listing for good.
    fs::create_directories(folder / "x.nam");
    ASSERT_EQ(::mkfifo((folder / "y.nam").c_str(), 0600), 0);
    // Valid JSON with a possible model extension but no model inside: the listing has to try
    // loading it to find that out, and a failed load must leave no sidecar behind.
    writeText(folder / "notamodel.json", R"({"hello": "world"})");
    writeAida(folder, "Lead.json");
    writeCabinet(folder, "Cab.wav");
    // A link to a regular file is listed under the link's own name, and its sidecar goes beside
    // the link in this folder, as the check for link.nam.json below shows. The dangling link has
    // nothing to load and is left out.
    fs::create_symlink(writeCapture(elsewhere, "target.nam"), folder / "link.nam");
    fs::create_symlink(elsewhere / "gone.nam", folder / "dangling.nam");
    writeCapture(folder, "piped.wav.nam");
    ASSERT_EQ(::mkfifo((folder / "piped.wav.nam.json").c_str(), 0600), 0); // never read nor written

    const auto entries = libraryAt(folder).entries();
    // Names sort as if lowered, so "amp.nam" precedes "cab.wav", and "lead.json" precedes
    // "link.nam" because 'e' comes before 'i'.
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"amp.NAM", "Cab.wav", "Lead.json", "link.nam", "piped.wav.nam"}));
    EXPECT_FALSE(fs::exists(folder / "notamodel.json.json")) << "a file that does not load gets no sidecar";
    EXPECT_FALSE(fs::exists(folder / "x.nam.json"));
    EXPECT_FALSE(fs::exists(folder / ".hidden.nam.json"));
    for (const auto* name : {"amp.NAM.json", "Cab.wav.json", "Lead.json.json", "link.nam.json"})
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;

    ASSERT_NE(find(entries, "Cab.wav"), nullptr);
    EXPECT_EQ(find(entries, "Cab.wav")->format, "IR");
    ASSERT_NE(find(entries, "Lead.json"), nullptr);
    EXPECT_EQ(find(entries, "Lead.json")->format, "AIDA-X");
}

TEST(LibraryEntries, WithoutAFolderListsEmptyAndCreatesNothing)
{
    // Neither level of this path exists. Listing must leave it that way, unlike exists(), which
    // creates the folder and its parents when it can.
    const auto missing = freshFolder("missing") / "deeper";
    EXPECT_TRUE(libraryAt(missing).entries().empty());
    EXPECT_FALSE(fs::exists(missing.parent_path()));

    // No folder, or one relative to the working folder, is no library at all.
    for (const auto* text : {"", "Captures"})
    {
        const galdris::Library library{std::string(text)};
        EXPECT_TRUE(library.entries().empty()) << '"' << text << '"';
        EXPECT_FALSE(library.exists()) << '"' << text << '"';
        EXPECT_FALSE(library.writeIndex(json::object())) << '"' << text << '"';
    }
    // exists() and writeIndex() were both called on the relative name above, so a library that
    // resolved it against the working folder would have left a directory here.
    EXPECT_FALSE(fs::exists("Captures"));

    // A regular file in place of the folder lists as empty too.
    const auto file = freshFolder("is-a-file");
    writeText(file, "x");
    EXPECT_TRUE(libraryAt(file).entries().empty());
    EXPECT_FALSE(libraryAt(file).exists());
}

TEST(LibraryEntries, ExistsCreatesTheFolderAndItsParents)
{
    // Two levels are missing besides the fresh folder itself, so creating just the last one would
    // not be enough.
    const auto folder = freshFolder("made") / "a" / "b";
    EXPECT_TRUE(libraryAt(folder).exists());
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(LibraryEntries, SortsByLowerCaseFileNameAsBytes)
{
    // Lowered, "a.nam" is a prefix of "a.nam.nam" and so comes first; "a.nam.nam" then precedes
    // "ab.nam" because '.' (0x2e) is below 'b' (0x62). The files are written in another order, so
    // the result can't come from creation order.
    const auto folder = freshFolder("order");
    for (const auto* name : {"b.nam", "A.nam", "c.nam", "ab.nam", "a.nam.nam", "Über.nam", "_x.nam"})
        writeCapture(folder, name);
    // '_' (0x5f) sorts after the lowered letters' capitals but before 'a'; "Ü" is bytes above ASCII.
    EXPECT_EQ(namesOf(libraryAt(folder).entries()),
              (std::vector<std::string>{"_x.nam", "A.nam", "a.nam.nam", "ab.nam", "b.nam", "c.nam", "Über.nam"}));
}

TEST(LibraryEntries, ACaptureCopiedInByHandGetsItsTimeAndASidecarThenLoadsNoMore)
{
    const auto folder = freshFolder("by-hand");
    const auto file = writeCapture(folder, "Plexi.nam");
    // A fixed modification time makes importedAt predictable: a file that was not brought in
    // through an import takes its time from the file itself.
    setModifiedSeconds(file, 1700000123);
    const auto library = libraryAt(folder);

    // Only the difference between two readings is compared, so models loaded earlier do not affect
    // the result.
    const auto before = galdris::detail::libraryModelLoads();
    const auto entries = library.entries();
    EXPECT_EQ(galdris::detail::libraryModelLoads() - before, 1);
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries[0];
    EXPECT_EQ(entry.importedAt, 1700000123);
    EXPECT_EQ(entry.format, "NAM");
    EXPECT_EQ(entry.embeddedName, "Plexi");
    EXPECT_EQ(entry.trainedSampleRate, 48000.0);
    EXPECT_TRUE(entry.hasLoudness);
    EXPECT_DOUBLE_EQ(entry.loudnessDb, -18.5);
    EXPECT_FALSE(entry.loudnessMeasured);
    EXPECT_EQ(entry.sizeBytes, static_cast<std::int64_t>(fs::file_size(file)));
    EXPECT_EQ(entry.gearMake, "Marshall");
    EXPECT_EQ(entry.toneType, "crunch");

    const auto sidecar = readText(folder / "Plexi.nam.json");
    // Each search starts where the previous key was found, so finding them all proves that the
    // keys stand in alphabetical order. The opening quote in the pattern keeps "name" from
    // matching inside a longer key, and the trailing colon and space pin the layout too.
    std::size_t at = 0;
    for (const auto* key : {"embeddedName", "format", "gearMake", "gearModel", "gearType", "hasLoudness", "importedAt",
                            "loudnessDb", "loudnessMeasured", "name", "sizeBytes", "toneType", "trainedSampleRate",
                            "version"})
    {
        const auto found = sidecar.find('"' + std::string(key) + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key << " in order in\n" << sidecar;
        at = found;
    }

    // The counter is read again after the first listing, which had to load the model once. It must
    // stand still over the second, while the time and name still come back the same from the
    // sidecar.
    const auto cached = galdris::detail::libraryModelLoads();
    const auto again = library.entries();
    EXPECT_EQ(galdris::detail::libraryModelLoads(), cached) << "the sidecar serves the next listing";
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].importedAt, 1700000123);
    EXPECT_EQ(again[0].embeddedName, "Plexi");
}

TEST(LibraryEntries, RebuildsExactlyTheFileWhoseSidecarIsStaleOrInvalid)
{
    struct Case
    {
        const char* what;
        // Receives the path of the model, not of its sidecar, and makes that sidecar unusable in
        // one particular way.
        std::function<void(const fs::path& file)> spoil;
    };
    // Changes one member and leaves the rest of the sidecar valid, so a rebuild can be put down to
    // that member alone.
    const auto edit = [](const fs::path& file, const char* key, const json& value) {
        auto meta = json::parse(readText(galdris::sidecarPath(file)));
        meta[key] = value;
        writeText(galdris::sidecarPath(file), meta.dump());
        // Keep the edited sidecar newer than its file, so only the edit can count.
        fs::last_write_time(file, fs::last_write_time(galdris::sidecarPath(file)) - std::chrono::seconds(5));
    };
    // Each case is one reason to distrust a sidecar: its age, its version, an empty format, a size
    // that differs from the file's, unreadable text or its absence. Version 2 counts as stale
    // because the current sidecars carry 3, as the rebuilt one shows below.
    const Case cases[] = {
        {"the file is newer",
         [](const fs::path& file) {
             fs::last_write_time(galdris::sidecarPath(file), fs::last_write_time(file) - std::chrono::seconds(5));
         }},
        {"version 2", [&](const fs::path& file) { edit(file, "version", 2); }},
        {"an empty format", [&](const fs::path& file) { edit(file, "format", ""); }},
        {"another size", [&](const fs::path& file) { edit(file, "sizeBytes", 3); }},
        {"not JSON", [](const fs::path& file) { writeText(galdris::sidecarPath(file), "{\"version\": 3,"); }},
        {"gone", [](const fs::path& file) { fs::remove(galdris::sidecarPath(file)); }},
    };
    for (const auto& c : cases)
    {
        const auto folder = freshFolder("stale");
        for (const auto* name : {"a.nam", "b.nam", "c.nam"})
            writeCapture(folder, name);
        const auto library = libraryAt(folder);
        // This first listing writes all three sidecars. Without it the next one would load three
        // models, and the count of one below would say nothing about the spoiled file.
        ASSERT_EQ(library.entries().size(), 3u);
        // Keeps the text of a neighbour's sidecar, to show later that rebuilding b.nam does not
        // rewrite the others.
        const auto untouched = readText(folder / "a.nam.json");

        c.spoil(folder / "b.nam");
        const auto before = galdris::detail::libraryModelLoads();
        const auto entries = library.entries();
        EXPECT_EQ(galdris::detail::libraryModelLoads() - before, 1) << c.what;
        EXPECT_EQ(entries.size(), 3u) << c.what;
        const auto rebuilt = json::parse(readText(folder / "b.nam.json"));
        EXPECT_EQ(rebuilt["version"], 3) << c.what;
        EXPECT_EQ(rebuilt["format"], "NAM") << c.what;
        EXPECT_EQ(rebuilt["sizeBytes"], fs::file_size(folder / "b.nam")) << c.what;
        EXPECT_EQ(readText(folder / "a.nam.json"), untouched) << c.what;

        // One more listing must load nothing, which shows that the rebuilt sidecar is itself
        // accepted. If it were not, the model would be loaded again on each listing.
        const auto settled = galdris::detail::libraryModelLoads();
        library.entries();
        EXPECT_EQ(galdris::detail::libraryModelLoads(), settled) << c.what;
    }
}

TEST(LibraryEntries, AFileThatNoLongerLoadsIsLeftOutAndKeepsItsOldSidecar)
{
    const auto folder = freshFolder("no-longer");
    const auto file = writeCapture(folder, "amp.nam");
    const auto library = libraryAt(folder);
    ASSERT_EQ(library.entries().size(), 1u);
    const auto sidecar = readText(folder / "amp.nam.json");
    writeText(file, "not a capture at all");
    // Puts the file clearly ahead of its sidecar, whatever the resolution of file times, so the
    // cached metadata can't stand in for a load. That load fails on the new content and the file
    // drops out of the list.
    fs::last_write_time(file, fs::last_write_time(folder / "amp.nam.json") + std::chrono::seconds(5));
    EXPECT_TRUE(library.entries().empty());
    EXPECT_EQ(readText(folder / "amp.nam.json"), sidecar);
}

TEST(LibraryEntries, TakesPackFavoriteTimeAndSourceFromTheIndexByExactName)
{
    const auto folder = freshFolder("merged");
    for (const auto* name : {"a.nam", "b.nam", "c.nam", "d.nam"})
        writeCapture(folder, name);
    // Has one member the reader does not know and lacks modelId, which must then read as 0.
    const json source = {{"service", "tone3000"}, {"toneId", 41}, {"toneTitle", "Crunchy"}, {"extra", true}};
    // Each record tests one rule: a.nam has its pack decoded, b.nam's "100%" holds no whole escape
    // and stays, "C.nam" differs in case from c.nam, and d.nam has members of the wrong type. The
    // number 1e300 does not fit a 64-bit integer, so it reads as 0. The record for gone.nam has no
    // file and adds no entry.
    writeText(folder / ".library.json",
              json({{"entries",
                     {{"a.nam", {{"pack", "Pack%20One"}, {"favorite", true}, {"lastLoadedAt", 1700000000}}},
                      {"b.nam", {{"source", source}, {"pack", "100%"}}},
                      {"C.nam", {{"favorite", true}}},
                      {"d.nam", {{"source", "a text"}, {"favorite", "yes"}, {"lastLoadedAt", 1e300}}},
                      {"gone.nam", {{"favorite", true}}}}},
                    {"version", 1}})
                  .dump());
    const auto entries = libraryAt(folder).entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].pack, "Pack One");
    EXPECT_TRUE(entries[0].favorite);
    EXPECT_EQ(entries[0].lastLoadedAt, 1700000000);
    EXPECT_EQ(entries[1].pack, "100%");
    EXPECT_EQ(entries[1].source.service, "tone3000");
    EXPECT_EQ(entries[1].source.toneId, 41);
    EXPECT_EQ(entries[1].source.modelId, 0);
    EXPECT_EQ(entries[1].source.toneTitle, "Crunchy");
    EXPECT_FALSE(entries[2].favorite) << "a key that differs in case belongs to no file";
    EXPECT_EQ(entries[3].source, galdris::SourceInfo());
    EXPECT_FALSE(entries[3].favorite);
    EXPECT_EQ(entries[3].lastLoadedAt, 0);
}

TEST(LibraryEntries, EntryNamesGroupPacksInNameOrderThenSingles)
{
    const auto entry = [](const char* name, const char* pack) {
        galdris::LibraryEntry e;
        e.fileName = name;
        e.pack = pack;
        return e;
    };
    // Packs and singles are interleaved. The result must bring Blues before rock, keep the
    // incoming order within each pack (c before f, a before d), and put b and e, which have no
    // pack, last.
    const std::vector<galdris::LibraryEntry> entries = {
        entry("a.nam", "rock"), entry("b.nam", ""), entry("c.nam", "Blues"), entry("d.nam", "rock"),
        entry("e.nam", ""), entry("f.nam", "Blues"),
    };
    EXPECT_EQ(galdris::entryNames(entries),
              (std::vector<std::string>{"c.nam", "f.nam", "a.nam", "d.nam", "b.nam", "e.nam"}));
    EXPECT_EQ(galdris::entryNames({entry("x.nam", ""), entry("y.nam", "")}),
              (std::vector<std::string>{"x.nam", "y.nam"}));
    EXPECT_TRUE(galdris::entryNames({}).empty());
}

TEST(LibraryEntries, TextHelpersLowerAsciiAndDecodeOnlyWholeEscapes)
{
    struct Case
    {
        const char* text;
        const char* lowered;
        const char* decoded;
    };
    // An escape needs '%' and two hex digits of either case. In "%%41" the first '%' is followed
    // by "%4", which is no escape, so it stays and "%41" becomes 'A', giving "%A". Lowering
    // touches ASCII alone: 'Ä' keeps its bytes while the 'C' in "%C3" becomes 'c'.
    const Case cases[] = {
        {"Pack%20One", "pack%20one", "Pack One"}, {"100%", "100%", "100%"},  {"%zz", "%zz", "%zz"},
        {"%4", "%4", "%4"},                       {"%41%4a", "%41%4a", "AJ"}, {"Ä%C3%84", "Ä%c3%84", "ÄÄ"},
        {"%%41", "%%41", "%A"},                   {"", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(galdris::lowerCopy(c.text), c.lowered) << c.text;
        EXPECT_EQ(galdris::decodePercent(c.text), c.decoded) << c.text;
    }
}

TEST(LibraryEntries, SidecarsAreRecognisedByTheirTwoExtensions)
{
    struct Case
    {
        const char* name;
        bool sidecar;
    };
    // A sidecar name is a non-empty stem, a model or cabinet extension, then .json, with case
    // ignored. "Lead.json.json" qualifies because a model may itself end in .json; "amp.json"
    // could be such a model, and ".nam.json" has no stem.
    const Case cases[] = {
        {"amp.nam.json", true}, {"amp.wav.JSON", true}, {"Lead.json.json", true}, {"x.AIDAX.json", true},
        {"amp.json", false},    {"notes.txt.json", false}, {"amp.nam", false},   {".json", false},
        {".nam.json", false},   {"json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(galdris::isSidecar(fs::path("/lib") / c.name), c.sidecar) << c.name;
    // The suffix is added to the whole name and does not replace the extension, so models that
    // differ only in extension get separate sidecars.
    EXPECT_EQ(galdris::sidecarPath(fs::path("/lib") / "Grüne.NAM"), fs::path("/lib") / "Grüne.NAM.json");
}
} // namespace
