/*
 * Checks the unpacking of a zip of captures into a flat folder, including archives that are
 * damaged, oversized or built to escape the folder. Most tests describe entries in memory, write
 * them as a real zip in a fresh folder, unpack it and compare both the returned files and what is
 * on disk. The disk is looked at separately because a leftover part file or a file written
 * elsewhere would not show in the result. An error stands for the pack as a whole, whereas a
 * single unsuitable entry is passed over without one.
 */
#include "galdris/library/CapturePack.h"
#include "galdris/library/ImportResult.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris/library/ZipTestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using zip_files::Entry;
using zip_files::fileOf;
using Names = std::vector<std::string>;

struct Unpacked
{
    galdris::PackUnpack result;
    fs::path destination;
};

// Writes the entries to a zip and unpacks it two folders below the base. That depth matters to the
// tests with hostile names: a path such as ../../x.nam, if followed, would land in the base
// folder, where a listing finds it.
Unpacked unpack(const std::vector<Entry>& entries, const galdris::PackLimits& limits = {})
{
    const auto base = library_files::freshFolder("pack");
    const auto zip = base / "pack.zip";
    zip_files::write(zip, entries);
    const auto destination = base / "staging" / "dest";
    return {galdris::unpackCapturePack(fileOf(zip), fileOf(destination), limits), destination};
}

Names namesOf(const juce::Array<juce::File>& files)
{
    Names names;
    for (const auto& file : files)
        names.push_back(file.getFileName().toStdString());
    return names;
}

// Every entry below the folder, as paths relative to it.
Names everythingUnder(const fs::path& folder)
{
    Names names;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        names.push_back(fs::relative(walk->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CapturePack, KeepsImportableEntriesFlatInEntryOrder)
{
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        Names expected;
    };
    // Folders inside the pack are dropped and only the leaf name is kept, so equal leaves get a
    // number before the extension. The overlong leaf has 254 bytes, one below the usual limit of
    // 255 for a file name, and is skipped all the same.
    const std::vector<Case> cases = {
        {"a typical pack",
         {{"Amps/", ""}, {"Amps/Clean.nam", "c", true}, {"Amps/Lead.nam", "l"}, {"Cabs/4x12.wav", "w", true},
          {"readme.txt", "r"}, {"__MACOSX/Amps/._Clean.nam", "m"}},
         {"Clean.nam", "Lead.nam", "4x12.wav"}},
        {"backslash separators", {{"Amps\\Clean.nam", "c"}, {"Amps\\", ""}}, {"Clean.nam"}},
        {"the same leaf twice and thrice",
         {{"A/Clean.nam", "a"}, {"B/Clean.nam", "b"}, {"C/Clean.nam", "c"}},
         {"Clean.nam", "Clean 2.nam", "Clean 3.nam"}},
        {"hidden leaves, capitals", {{"x/.x.nam", "h"}, {"..", ""}, {"LOUD.NAM", "n"}, {"m.AidaX", "a"}}, {"LOUD.NAM", "m.AidaX"}},
        {"text only", {{"readme.txt", "r"}, {"notes.md", "n"}}, {}},
        {"a symbolic link", {{"evil.nam", "/etc/passwd", false, true}, {"ok.wav", "w"}}, {"ok.wav"}},
        {"an overlong leaf", {{std::string(250, 'a') + ".nam", "x"}, {"ok.nam", "o"}}, {"ok.nam"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto [result, destination] = unpack(c.entries);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(namesOf(result.files), c.expected);
        // Each file must lie directly in the destination, with no subfolder taken over from the
        // entry's path.
        for (const auto& file : result.files)
            EXPECT_EQ(fs::path(file.getFullPathName().toStdString()).parent_path(), destination);
        // Only what was returned is there: no hidden temporary file is left.
        auto expected = c.expected;
        // The returned files keep entry order, but the folder listing is sorted, so a sorted copy
        // is needed to compare with it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(everythingUnder(destination), expected);
    }
}

TEST(CapturePack, ExtractedBytesAreTheEntryData)
{
    const std::string big(100000, 'q');
    const auto [result, destination] = unpack({{"a/Big.nam", big, true}, {"Small.wav", "tiny"}});
    ASSERT_EQ(result.files.size(), 2);
    EXPECT_EQ(library_files::readText(destination / "Big.nam"), big);
    EXPECT_EQ(library_files::readText(destination / "Small.wav"), "tiny");
}

TEST(CapturePack, HostileNamesNeverWriteOutsideTheDestination)
{
    // Followed literally, the first and fourth names would both end in the base folder:
    // dest/a/../../../w.nam climbs out of a, dest and staging. A leading tilde can stand for a
    // home directory, so ~z.nam must stay a plain file name. The link is dropped altogether.
    const auto [result, destination] = unpack({{"../../x.nam", "1"},
                                               {"/abs/y.nam", "2"},
                                               {"~z.nam", "3"},
                                               {"a/../../../w.nam", "4"},
                                               {"link.nam", "../../outside.nam", false, true}});
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(namesOf(result.files), (Names{"x.nam", "y.nam", "~z.nam", "w.nam"}));
    // The base folder holds the zip and the staging folder, nothing else.
    const auto base = destination.parent_path().parent_path();
    EXPECT_EQ(everythingUnder(base),
              (Names{"pack.zip", "staging", "staging/dest", "staging/dest/w.nam", "staging/dest/x.nam",
                     "staging/dest/y.nam", "staging/dest/~z.nam"}));
    EXPECT_FALSE(fs::exists(fs::path(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                         .getFullPathName()
                                         .toStdString())
                            / "z.nam"));
    // Also needs a machine on which /abs doesn't exist beforehand.
    EXPECT_FALSE(fs::exists("/abs"));
}

// Found by the reader fuzzer: JUCE keeps a name's bytes as they are, and its string searches
// walked past the end of one that was not UTF-8.
TEST(CapturePack, EntriesNamedInBrokenUtf8AreSkipped)
{
    const auto capture = library_files::captureDocument().dump();
    // The bad names hold stray and overlong bytes, an encoded surrogate (ed a0 80) and a
    // three-byte sequence cut after two. All entries carry the same valid capture, so only the
    // name can be the reason for skipping one.
    const auto unpacked = unpack({{"Amps/\x80\xc0\x80Plexi.nam", capture}, {"Cab\xed\xa0\x80.nam", capture},
                                  {"Good.nam", capture}, {std::string("\xe2\x82", 2) + ".nam", capture}});
    EXPECT_EQ(unpacked.result.error, "");
    EXPECT_EQ(namesOf(unpacked.result.files), Names{"Good.nam"});
}

TEST(CapturePack, ArchiveSizeAndEntryCountAreCheckedBeforeAnythingIsCreated)
{
    struct Case
    {
        const char* what;
        std::int64_t zipBytes; // 0: as written
        int entries;
        const char* error;
    };
    // Both limits are inclusive: 536870912 bytes and 2000 entries pass, one more of either fails.
    // An archive with no entries counts as unreadable, not as an empty success.
    const std::vector<Case> cases = {
        {"exactly 512 MiB", 536870912, 1, ""},
        {"one byte more", 536870913, 1, galdris::importMessage::packTooLarge},
        {"no entries", 0, 0, galdris::importMessage::packUnreadable},
        {"2000 entries", 0, 2000, ""},
        {"2001 entries", 0, 2001, galdris::importMessage::packUnreadable},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto base = library_files::freshFolder("limits");
        std::vector<Entry> entries;
        for (int i = 0; i < c.entries; ++i)
            entries.push_back({"n/" + std::to_string(i) + ".txt", "x"});
        // Gives the single-entry cases one importable file; the other entries are text files, so
        // 2000 of them succeed with no files returned.
        if (c.entries == 1)
            entries.front().name = "Clean.nam";
        zip_files::write(base / "p.zip", entries, c.zipBytes);
        if (c.zipBytes > 0)
        {
            ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(base / "p.zip")), c.zipBytes);
        }
        const auto destination = base / "dest";
        const auto result = galdris::unpackCapturePack(fileOf(base / "p.zip"), fileOf(destination));
        EXPECT_EQ(result.error, c.error);
        // An empty error text means success. The destination then exists even if nothing in the
        // pack was importable, and after a refusal it must not have been created.
        EXPECT_EQ(fs::exists(destination), *c.error == '\0');
        EXPECT_EQ(result.files.size(), *c.error == '\0' && c.entries == 1 ? 1 : 0);
    }

    const auto base = library_files::freshFolder("notzip");
    library_files::writeText(base / "p.zip", "PK\x03\x04 but nothing more");
    const auto result = galdris::unpackCapturePack(fileOf(base / "p.zip"), fileOf(base / "dest"));
    EXPECT_EQ(result.error, galdris::importMessage::packUnreadable);
    EXPECT_FALSE(fs::exists(base / "dest"));
}

TEST(CapturePack, DeclaredEntrySizesBoundEachEntryAndTheWhole)
{
    const galdris::PackLimits defaults;
    EXPECT_EQ(defaults.maxEntryBytes, 268435456);
    EXPECT_EQ(defaults.maxTotalBytes, 2147483648);

    // Declared sizes only: the data is never read for skipped or refused entries.
    {
        // One byte over the 256 MiB entry limit, so this entry is skipped and the rest of the pack
        // still comes in.
        const auto [result, destination] = unpack({{"Huge.nam", "x", false, false, 268435457}, {"ok.nam", "o"}});
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(namesOf(result.files), Names{"ok.nam"});
    }
    {
        std::vector<Entry> entries;
        for (int i = 0; i < 8; ++i)
            entries.push_back({"p" + std::to_string(i) + ".wav", "x", false, false, 268435456});
        // The eight entries of 268435456 bytes are each exactly at the entry limit and add up to
        // 2147483648, exactly the total limit. This one byte more is what refuses the whole pack.
        entries.push_back({"last.nam", "x", false, false, 1});
        const auto [result, destination] = unpack(entries);
        EXPECT_EQ(result.error, galdris::importMessage::packTooLarge);
        EXPECT_TRUE(result.files.isEmpty());
        EXPECT_FALSE(fs::exists(destination));
    }
    // At the entry limit exactly (a small limit stands in for 256 MiB).
    {
        galdris::PackLimits limits;
        limits.maxEntryBytes = 1000;
        const auto [result, destination] =
            unpack({{"Exact.nam", std::string(1000, 'e'), true}, {"Over.nam", std::string(1001, 'o'), true}}, limits);
        EXPECT_EQ(namesOf(result.files), Names{"Exact.nam"});
    }
}

TEST(CapturePack, AnEntryWhoseDataIsNotItsDeclaredSizeLeavesNothing)
{
    // A zip bomb: 1 KiB declared, 8 MiB inflated; and the other way round, data that ends early.
    const auto [result, destination] = unpack({{"Bomb.nam", std::string(8 << 20, 'a'), true, false, 1024},
                                               {"Short.nam", "abc", false, false, 10},
                                               {"Short2.nam", "abc", true, false, 10},
                                               {"Good.nam", "good"}});
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(namesOf(result.files), Names{"Good.nam"});
    EXPECT_EQ(everythingUnder(destination), Names{"Good.nam"});
}

TEST(CapturePack, AWriteFailingMidEntryKeepsTheEarlierFilesAndNoPart)
{
    const auto base = library_files::freshFolder("full");
    // Written before the limit is lowered, since the limit holds for every file this process
    // writes.
    zip_files::write(base / "p.zip", {{"First.nam", "small"}, {"Big.nam", std::string(200000, 'b'), true}, {"Later.nam", "l"}});

    // A file-size limit makes the disk look full from 64 KiB on.
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, as it would on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = galdris::unpackCapturePack(fileOf(base / "p.zip"), fileOf(base / "dest"));
    // Limit and handler are restored before the checks, so a failing check can't leave them in
    // force for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.error, galdris::importMessage::packWriteFailed);
    // Unlike a bad entry, a failed write ends the unpacking: Later.nam would fit below the limit
    // but is not attempted.
    EXPECT_EQ(namesOf(result.files), Names{"First.nam"});
    EXPECT_EQ(everythingUnder(base / "dest"), Names{"First.nam"});
}
} // namespace
