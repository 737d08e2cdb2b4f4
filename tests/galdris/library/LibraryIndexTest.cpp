/*
 * Checks the folder's index file, .library.json: how damaged or odd content is read, the exact
 * text that is written, and what an update keeps, replaces or refuses. Reading is lenient and
 * gives an empty object for anything unusable, whereas an update first moves such a file aside so
 * that its content isn't lost. Most tests run on a fixed clock set by the fixture, which makes
 * stored times and the names of set-aside files predictable. The final test uses the system clock
 * and needs the fixture to have put it back.
 */
#include "galdris/library/Library.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using nlohmann::json;

std::int64_t fixedNow() { return 1750000000; }

// Files the index operations can find; their content never matters to the index.
fs::path folderWithFiles(const std::string& name, std::initializer_list<const char*> files)
{
    const auto folder = freshFolder(name);
    fs::create_directories(folder);
    for (const auto* file : files)
        writeText(folder / galdris::pathFromUtf8(file), "x");
    return folder;
}

// Collects the set-aside copies by prefix: rfind with position 0 can match only at the start of
// the name. The result follows directory order, which is not defined.
std::vector<fs::path> brokenIndexes(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& child : fs::directory_iterator(folder))
        if (child.path().filename().string().rfind(".library.json.broken-", 0) == 0)
            found.push_back(child.path());
    return found;
}

class LibraryIndex : public ::testing::Test
{
protected:
    void SetUp() override { galdris::detail::setUnixClock(&fixedNow); }
    // Null restores the system clock. The replacement is a global setting, so leaving it in place
    // would reach tests outside this fixture.
    void TearDown() override { galdris::detail::setUnixClock(nullptr); }
};

TEST_F(LibraryIndex, ReadsWhatIsNotAnEntriesObjectAsEmpty)
{
    // Code that recurses once per level can run out of stack at 100000 levels. The second text
    // hides the same depth inside an otherwise well-formed entries object.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepInEntries =
        R"({"entries": {"a.nam": )" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    // Covers text that does not parse, text whose entries member is absent or no object, a
    // comment, which JSON does not allow, and bytes that are not UTF-8. The a.nam record after the
    // comment would show up if comments were accepted.
    const std::string cases[] = {
        "", "[]", "null", "{\"entries\": ", "{\"entries\": [1, 2]}", "{\"entries\": \"x\"}", "{\"version\": 1}",
        "// comment\n{\"entries\": {\"a.nam\": {}}}", deep, deepInEntries, "\xff\xfe{}", "{\"entries\": {\"a\xff\": {}}}",
    };
    const auto folder = freshFolder("damaged");
    const auto library = libraryAt(folder);
    EXPECT_EQ(library.readIndex(), json::object()) << "no index yet";
    for (const auto& text : cases)
    {
        writeText(library.indexPath(), text);
        const auto entries = library.readIndex();
        EXPECT_TRUE(entries.is_object() && entries.empty()) << text.substr(0, 60);
    }
    // Text after the first value does not count; a FIFO is never waited on.
    writeText(library.indexPath(), R"({"entries": {"a.nam": {"favorite": true}}} trailing)");
    EXPECT_EQ(library.readIndex(), json({{"a.nam", {{"favorite", true}}}}));
    fs::remove(library.indexPath());
    ASSERT_EQ(::mkfifo(library.indexPath().c_str(), 0600), 0);
    EXPECT_EQ(library.readIndex(), json::object());
}

TEST_F(LibraryIndex, MembersOfTheWrongTypeReadAsDefaults)
{
    const auto folder = freshFolder("wrong-types");
    writeCapture(folder, "a.nam");
    writeCapture(folder, "b.nam");
    writeCapture(folder, "c.nam");
    // One wrong member must not spoil the listing. 18446744073709551615 is 2^64 - 1, which fits an
    // unsigned 64-bit integer but not a signed one, so it reads as 0 and not as a wrapped -1. The
    // string "41" and the fraction 2.5 are not converted to ids either.
    writeText(folder / ".library.json", R"({"entries": {
        "a.nam": "a record that is a string",
        "b.nam": {"favorite": "yes", "lastLoadedAt": 1e300, "pack": 7, "source": [1]},
        "c.nam": {"lastLoadedAt": 18446744073709551615, "source": {"toneId": "41", "modelId": 2.5, "url": 3}}}})");
    const auto entries = libraryAt(folder).entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries)
    {
        EXPECT_FALSE(entry.favorite) << entry.fileName;
        EXPECT_EQ(entry.lastLoadedAt, 0) << entry.fileName;
        EXPECT_EQ(entry.pack, "") << entry.fileName;
        EXPECT_EQ(entry.source, galdris::SourceInfo()) << entry.fileName;
    }
}

TEST_F(LibraryIndex, WritesTheTextFormByteForByte)
{
    const auto folder = freshFolder("golden");
    const auto library = libraryAt(folder);
    ASSERT_TRUE(library.writeIndex(json::object()));
    // Pins the indent of one space and the absence of a final newline; an empty index still
    // carries both top-level members.
    EXPECT_EQ(readText(library.indexPath()), "{\n \"entries\": {},\n \"version\": 1\n}");

    galdris::SourceInfo source;
    source.service = "tone3000";
    source.toneId = 12;
    source.modelId = 34;
    source.toneTitle = "Grüne \"Box\"";
    source.url = "https://example.test/t/12";
    json entries;
    // Keys are written in byte order whatever the order of assignment: 'Z' (0x5a) comes before 'a'
    // (0x61), and "favorite" before "source". The rate of -1.0 must keep its decimal point, so a
    // float does not come back as an integer.
    entries["Zed.nam"] = {{"source", galdris::sourceToJson(source)}, {"favorite", true}};
    entries["amp.nam"] = {{"pack", "Pack One"}, {"lastLoadedAt", 1700000000}, {"note", "a\\b\n"}, {"rate", -1.0}};
    entries["empty.wav"] = json::object();
    ASSERT_TRUE(library.writeIndex(entries));
    const std::string golden = "{\n"
                               " \"entries\": {\n"
                               "  \"Zed.nam\": {\n"
                               "   \"favorite\": true,\n"
                               "   \"source\": {\n"
                               "    \"creator\": \"\",\n"
                               "    \"creatorName\": \"\",\n"
                               "    \"format\": \"\",\n"
                               "    \"gear\": \"\",\n"
                               "    \"image\": \"\",\n"
                               "    \"license\": \"\",\n"
                               "    \"modelId\": 34,\n"
                               "    \"service\": \"tone3000\",\n"
                               "    \"toneId\": 12,\n"
                               "    \"toneTitle\": \"Grüne \\\"Box\\\"\",\n"
                               "    \"url\": \"https://example.test/t/12\"\n"
                               "   }\n"
                               "  },\n"
                               "  \"amp.nam\": {\n"
                               "   \"lastLoadedAt\": 1700000000,\n"
                               "   \"note\": \"a\\\\b\\n\",\n"
                               "   \"pack\": \"Pack One\",\n"
                               "   \"rate\": -1.0\n"
                               "  },\n"
                               "  \"empty.wav\": {}\n"
                               " },\n"
                               " \"version\": 1\n"
                               "}";
    EXPECT_EQ(readText(library.indexPath()), golden);
    // The text goes through this temporary name on its way to the index, and a finished write must
    // leave none behind.
    EXPECT_FALSE(fs::exists(folder / ".library.json.tmp"));
    EXPECT_EQ(galdris::sourceFromJson(library.readIndex()["Zed.nam"]["source"]), source);
}

TEST_F(LibraryIndex, UpdatesKeepUnknownMembersAndOrphansButDropTopLevelExtras)
{
    const auto folder = folderWithFiles("carried", {"amp.nam"});
    // The custom source member, myNote and the record of the missing gone.nam must survive an
    // update, because none of them can be recovered once dropped. At the top level only entries
    // and version are written, so zeta disappears and version 7 becomes 1.
    writeText(folder / ".library.json", R"({"zeta": 1, "version": 7, "entries": {
        "amp.nam": {"source": {"service": "tone3000", "custom": [1, 2]}, "myNote": "keep me"},
        "gone.nam": {"favorite": true, "pack": "Old"}}})");
    const auto library = libraryAt(folder);
    ASSERT_TRUE(library.markLoaded("amp.nam"));
    ASSERT_TRUE(library.setFavorite("amp.nam", true));

    const auto document = json::parse(readText(library.indexPath()));
    EXPECT_EQ(document, json({{"entries",
                               {{"amp.nam",
                                 {{"favorite", true},
                                  {"lastLoadedAt", fixedNow()},
                                  {"myNote", "keep me"},
                                  {"source", {{"service", "tone3000"}, {"custom", {1, 2}}}}}},
                                {"gone.nam", {{"favorite", true}, {"pack", "Old"}}}}},
                              {"version", 1}}));
    EXPECT_TRUE(brokenIndexes(folder).empty());

    // Clearing a favorite stores false and does not erase the member; the load time beside it
    // stays.
    ASSERT_TRUE(library.setFavorite("amp.nam", false));
    EXPECT_EQ(library.readIndex()["amp.nam"]["favorite"], false);
    EXPECT_EQ(library.readIndex()["amp.nam"]["lastLoadedAt"], fixedNow());
}

TEST_F(LibraryIndex, ARecordThatIsNotAnObjectIsReplacedByTheWriter)
{
    const auto folder = folderWithFiles("replaced", {"amp.nam"});
    // Only the record being changed is replaced by an object. The number under b.nam is just as
    // odd but is not touched, so it is carried over as it is.
    writeText(folder / ".library.json", R"({"entries": {"amp.nam": "text", "b.nam": 3}})");
    const auto library = libraryAt(folder);
    ASSERT_TRUE(library.markLoaded("amp.nam"));
    EXPECT_EQ(library.readIndex(), json({{"amp.nam", {{"lastLoadedAt", fixedNow()}}}, {"b.nam", 3}}));
}

TEST_F(LibraryIndex, ChangesForNamesThatAreNotLibraryFilesChangeNothing)
{
    const auto folder = folderWithFiles("not-files", {"amp.nam"});
    fs::create_directories(folder / "sub.nam");
    const auto library = libraryAt(folder);
    // Gives the index some content first, so that the refused changes can be checked against its
    // exact text.
    ASSERT_TRUE(library.markLoaded("amp.nam"));
    const auto before = readText(library.indexPath());
    for (const auto* name : {"missing.nam", "sub.nam", "../amp.nam", "", "."})
    {
        EXPECT_FALSE(library.markLoaded(name)) << name;
        EXPECT_FALSE(library.setFavorite(name, true)) << name;
    }
    EXPECT_EQ(readText(library.indexPath()), before);
}

TEST_F(LibraryIndex, AFailedWriteLeavesTheIndexAsItWas)
{
    const auto folder = folderWithFiles("tmp-is-dir", {"amp.nam"});
    const auto library = libraryAt(folder);
    ASSERT_TRUE(library.setFavorite("amp.nam", true));
    const auto before = readText(library.indexPath());
    // A directory under the temporary name makes the write fail before the index itself is
    // touched. The update must report false and leave the old text whole.
    fs::create_directories(folder / ".library.json.tmp");
    EXPECT_FALSE(library.markLoaded("amp.nam"));
    EXPECT_EQ(readText(library.indexPath()), before);
    fs::remove(folder / ".library.json.tmp");
    ASSERT_EQ(::mkfifo((folder / ".library.json.tmp").c_str(), 0600), 0); // must not wait for a reader
    EXPECT_FALSE(library.markLoaded("amp.nam"));
    EXPECT_EQ(readText(library.indexPath()), before);
    fs::remove(folder / ".library.json.tmp");

    // A Linux file name that is not UTF-8 cannot go into JSON text.
    const std::string latin1 = "Gr\xfcne.nam";
    writeText(folder / latin1, "x");
    EXPECT_FALSE(library.markLoaded(latin1));
    EXPECT_EQ(readText(library.indexPath()), before);

    // The index is a folder: it cannot be read, so nothing is written over it.
    const auto odd = folderWithFiles("index-is-dir", {"amp.nam"});
    // An index that can't be read is handled differently from a damaged one: the update gives up
    // and does not move it aside, as its content is unknown.
    fs::create_directories(odd / ".library.json");
    EXPECT_FALSE(libraryAt(odd).markLoaded("amp.nam"));
    EXPECT_TRUE(fs::is_directory(odd / ".library.json"));
    EXPECT_TRUE(brokenIndexes(odd).empty());
}

TEST_F(LibraryIndex, ALibraryBelowARegularFileFailsWithoutATemporaryFile)
{
    const auto blocker = freshFolder("blocker");
    writeText(blocker, "I am a file");
    const auto library = libraryAt(blocker / "Captures");
    EXPECT_FALSE(library.writeIndex(json::object()));
    EXPECT_FALSE(library.updateIndex([](json& entries) { entries["a.nam"] = json::object(); }));
    EXPECT_FALSE(library.exists());
    EXPECT_EQ(readText(blocker), "I am a file");
    // Nothing may appear next to the blocking file either, so a failed library does not fall back
    // to a neighbouring folder.
    EXPECT_FALSE(fs::exists(blocker.parent_path() / "Captures"));
}

TEST_F(LibraryIndex, ADamagedIndexIsSetAsideBeforeTheNextUpdate)
{
    // The first text does not parse; the other two are valid JSON without an entries object. All
    // three count as damage, so an update sets the file aside with its text unchanged and starts
    // from an empty index.
    const std::string damaged[] = {
        R"({"entries": {"amp.nam": {"favorite": true, "pack": "Rock")", // cut off
        "[]",
        R"({"entries": ["amp.nam"]})",
    };
    for (const auto& text : damaged)
    {
        const auto folder = folderWithFiles("set-aside", {"amp.nam"});
        writeText(folder / ".library.json", text);
        const auto library = libraryAt(folder);
        ASSERT_TRUE(library.markLoaded("amp.nam")) << text;
        const auto broken = brokenIndexes(folder);
        ASSERT_EQ(broken.size(), 1u) << text;
        EXPECT_EQ(broken[0].filename().string(), ".library.json.broken-" + std::to_string(fixedNow()));
        EXPECT_EQ(readText(broken[0]), text);
        EXPECT_EQ(library.readIndex(), json({{"amp.nam", {{"lastLoadedAt", fixedNow()}}}})) << text;
        EXPECT_EQ(library.entries().size(), 0u) << "the set-aside copy is hidden, and amp.nam is no capture";

        // A second damage in the same second keeps both copies.
        writeText(folder / ".library.json", "{");
        // The fixed clock would give this copy the same name as the first, so another name has to
        // be found or the earlier copy would be overwritten.
        ASSERT_TRUE(library.setFavorite("amp.nam", true));
        EXPECT_EQ(brokenIndexes(folder).size(), 2u) << text;
    }
}

TEST_F(LibraryIndex, AnIndexOverItsCapIsSetAsideNotRead)
{
    const auto folder = folderWithFiles("over-cap", {"amp.nam"});
    std::string big = R"({"entries": {"amp.nam": {"favorite": true}}, "padding": ")";
    // The padding alone is 64 * 1048576 + 1 = 67108865 bytes, one over 64 MiB. The text is valid
    // JSON with a favorite in it, so an empty result can come only from the size.
    big.append((std::size_t{64} << 20) + 1, 'x');
    big += "\"}";
    writeText(folder / ".library.json", big);
    const auto library = libraryAt(folder);
    EXPECT_EQ(library.readIndex(), json::object());
    ASSERT_TRUE(library.markLoaded("amp.nam"));
    const auto broken = brokenIndexes(folder);
    ASSERT_EQ(broken.size(), 1u);
    // Comparing sizes is enough to show that the file was moved whole, without reading 64 MiB
    // back.
    EXPECT_EQ(fs::file_size(broken[0]), big.size());
}

TEST_F(LibraryIndex, SourceRecordsReadMemberByMember)
{
    // A source that is not an object gives the defaults. In a partial object the members present
    // are used and the others keep their defaults, so modelId stays 0.
    EXPECT_EQ(galdris::sourceFromJson(json("tone3000")), galdris::SourceInfo());
    EXPECT_EQ(galdris::sourceFromJson(json(nullptr)), galdris::SourceInfo());
    const auto partial = galdris::sourceFromJson(json({{"service", "tone3000"}, {"toneId", 9}}));
    EXPECT_EQ(partial.service, "tone3000");
    EXPECT_EQ(partial.toneId, 9);
    EXPECT_EQ(partial.modelId, 0);
    const auto written = galdris::sourceToJson(galdris::SourceInfo());
    // An empty source still writes all its 11 members with their proper types, so the layout on
    // disk does not depend on which are set.
    EXPECT_EQ(written.size(), 11u);
    EXPECT_TRUE(written["toneId"].is_number_integer());
    EXPECT_TRUE(written["image"].is_string());
}
} // namespace

namespace
{
TEST(LibraryIndexClock, MarkLoadedStoresTheSystemClockInWholeSeconds)
{
    const auto folder = folderWithFiles("system-clock", {"amp.nam"});
    const auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // The two readings bracket the update, so the stored time need not match exactly and a second
    // that ticks over in between does no harm. Both are cut to whole seconds, like the stored
    // value.
    const auto before = seconds();
    ASSERT_TRUE(libraryAt(folder).markLoaded("amp.nam"));
    const auto after = seconds();
    const auto stored = libraryAt(folder).readIndex()["amp.nam"]["lastLoadedAt"];
    ASSERT_TRUE(stored.is_number_integer());
    EXPECT_GE(stored.get<std::int64_t>(), before);
    EXPECT_LE(stored.get<std::int64_t>(), after);
    // -1.5 seconds becomes -1, as integer division gives it; rounding down would give -2.
    EXPECT_EQ(galdris::unixSecondsFromNanos(-1500000000), -1) << "toward zero";
}
} // namespace
