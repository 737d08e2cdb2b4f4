/*
 * Follows single files through importFile: choosing a name nothing else holds, copying, writing
 * the sidecar and, when a pack is given, recording it in the index. Tests compare the folder
 * before and after, hidden names included, so a failed import has to leave no trace. The helpers
 * safeFileName and uniqueName are tested first, since the names an import reports depend on such
 * rules.
 */
#include "galdris/library/Library.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using Names = std::vector<std::string>;

// Directory iteration has no defined order, so the names are sorted to make two snapshots
// comparable. Hidden names are included, which exposes leftover temporary files and indexes.
Names namesIn(const fs::path& folder)
{
    Names names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the order in which the library lists, without sorting, so that callers can check it.
Names listed(const galdris::Library& library)
{
    Names names;
    for (const auto& entry : library.entries())
        names.push_back(entry.fileName);
    return names;
}

TEST(SafeFileName, KeepsTheLeafOrCapture)
{
    // The part after the last separator of either kind is kept. When that part is empty, "." or
    // "..", it can't name a file and "capture" takes its place; "..x.nam" is an ordinary name and
    // stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Brume.nam", "Brume.nam"}, {"a/b/Brume.nam", "Brume.nam"}, {"a\\b\\c.wav", "c.wav"}, {"dir/", "capture"},
        {"", "capture"},           {".", "capture"},              {"x/..", "capture"},    {"..x.nam", "..x.nam"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(galdris::safeFileName(name), expected) << name;
}

TEST(LibraryUniqueName, CountsUpFromTwoOverAnythingThatExists)
{
    const auto folder = freshFolder("unique");
    const auto library = libraryAt(folder);
    writeText(folder / "Brume.nam", "x");
    // A directory and a dangling link take up a name just as a file does. A check that follows
    // links would see nothing at "Brume (3).nam" and offer it, so the link itself has to count,
    // which makes (4) the first free number.
    fs::create_directories(folder / "Brume (2).nam");
    fs::create_symlink(folder / "nowhere", folder / "Brume (3).nam");
    writeText(folder / "noext", "x");
    writeText(folder / ".hidden", "x");
    writeText(folder / "a.b.wav", "x");

    EXPECT_EQ(library.uniqueName("Free.nam"), "Free.nam");
    EXPECT_EQ(library.uniqueName("brume.nam"), "brume.nam"); // names compare case-sensitively
    EXPECT_EQ(library.uniqueName("Brume.nam"), "Brume (4).nam");
    EXPECT_EQ(library.uniqueName("noext"), "noext (2)");
    // The leading dot of a hidden name does not start an extension, so the number goes at the end.
    // In "a.b.wav" only ".wav" is the extension, and the number goes in front of it.
    EXPECT_EQ(library.uniqueName(".hidden"), ".hidden (2)");
    EXPECT_EQ(library.uniqueName("a.b.wav"), "a.b (2).wav");
}

TEST(LibraryImport, SameNameTwiceCountsUpEachWithItsSidecarAndLeavesTheSource)
{
    const auto source = freshFolder("source");
    const auto folder = freshFolder("lib");
    const auto library = libraryAt(folder);
    const auto file = writeCapture(source, "Brume.nam");
    const auto bytes = readText(file);

    Names names;
    for (int i = 0; i < 3; ++i)
    {
        const auto result = library.importFile(file, {});
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.error, "");
        names.push_back(result.name);
    }
    EXPECT_EQ(names, (Names{"Brume.nam", "Brume (2).nam", "Brume (3).nam"}));
    for (const auto& name : names)
    {
        EXPECT_EQ(readText(folder / name), bytes);
        EXPECT_TRUE(fs::is_regular_file(folder / (name + ".json"))) << name;
    }
    EXPECT_EQ(readText(file), bytes);
    // The space in "Brume (2).nam" is 0x20 and the dot in "Brume.nam" is 0x2e, so the numbered
    // copies are listed first.
    EXPECT_EQ(listed(library), (Names{"Brume (2).nam", "Brume (3).nam", "Brume.nam"})); // listing order
    for (const auto& entry : library.entries())
    {
        EXPECT_GT(entry.importedAt, 0);
        EXPECT_EQ(entry.embeddedName, "Plexi");
        EXPECT_EQ(entry.pack, "");
    }
    EXPECT_FALSE(fs::exists(library.indexPath())); // no pack, no index record
}

TEST(LibraryImport, PackNameIsStoredAsGivenAndListsDecoded)
{
    const auto folder = freshFolder("lib");
    const auto library = libraryAt(folder);
    const auto cabinet = writeCabinet(freshFolder("source"), "4x12.wav");
    const auto result = library.importFile(cabinet, "Pack%20One");
    ASSERT_TRUE(result.ok);
    // The index keeps the escape as it was passed in; entries() does the decoding. Decoding in
    // both places would change a name such as "%2541" twice.
    EXPECT_EQ(library.readIndex()[result.name]["pack"], "Pack%20One");
    const auto entries = library.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].pack, "Pack One");
    EXPECT_EQ(entries[0].format, "IR");
}

TEST(LibraryImport, FailuresCopyNothing)
{
    const auto source = freshFolder("source");
    writeText(source / "broken.nam", "{ not json");
    writeText(source / "notes.txt", "hello");
    fs::create_directories(source / "folder.nam");
    const auto folder = freshFolder("lib");
    const auto library = libraryAt(folder);

    const struct
    {
        fs::path file;
        const char* error;
    } cases[] = {
        {source / "folder.nam", galdris::importMessage::fileMissing},
        {source / "gone.nam", galdris::importMessage::fileMissing},
        {source / "notes.txt", "Galdris plays NAM captures, AIDA-X models and WAV cabinets."},
        {source / "broken.nam", "That file is not a complete NAM capture. Download it again, or try another."},
    };
    // A pack name is passed, so an index record written before the file was checked would show up
    // in the folder as .library.json.
    for (const auto& c : cases)
    {
        const auto result = library.importFile(c.file, "Pack");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.name, "");
        EXPECT_EQ(result.error, c.error) << c.file;
    }
    EXPECT_EQ(namesIn(folder), Names{});

    // With a regular file in place of the parent, the library folder can't be created even when
    // the capture itself is good.
    const auto blocker = freshFolder("blocker");
    writeText(blocker, "a file where a folder should be");
    const auto blocked = libraryAt(blocker / "Captures");
    EXPECT_EQ(blocked.importFile(writeCapture(source, "a.nam"), {}).error, galdris::importMessage::libraryUncreatable);
}

TEST(LibraryImport, ACopyFailingMidwayLeavesTheFolderAsItWas)
{
    const auto source = freshFolder("source");
    auto document = captureDocument();
    // Pads the capture well past the 65536-byte limit set below, so the copy starts and then fails
    // partway.
    document["metadata"]["notes"] = std::string(200000, 'n');
    const auto big = writeCapture(source, "Brume.nam", document);
    const auto folder = freshFolder("lib");
    const auto library = libraryAt(folder);
    // A successful import under the same pack comes first, so that there is a file, a sidecar and
    // an index record for the failure to damage.
    ASSERT_TRUE(library.importFile(writeCapture(source, "Small.nam"), "P").ok);
    const auto before = namesIn(folder);
    const auto index = readText(library.indexPath());

    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with an error that the import can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = library.importFile(big, "P");
    // The limit is lifted before any expectation runs, because it applies to the whole process and
    // would also cut off later writes by the tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, galdris::importMessage::copyFailed);
    EXPECT_EQ(namesIn(folder), before); // hidden temporary names included
    EXPECT_EQ(readText(library.indexPath()), index);
}

TEST(LibraryImport, HiddenAndSidecarShapedNamesComeInListed)
{
    const auto source = freshFolder("source");
    const auto folder = freshFolder("lib");
    const auto library = libraryAt(folder);

    // Leading dots are dropped, since a hidden file would not be listed. A name shaped like a
    // sidecar has its inner dot turned into '_': "..y.WAV.json" first loses its dots, then becomes
    // "y_WAV.json".
    const struct
    {
        const char* from;
        const char* to;
    } cases[] = {
        {".x.nam", "x.nam"},
        {"Lead.nam.json", "Lead_nam.json"},
        {"..y.WAV.json", "y_WAV.json"},
    };
    for (const auto& c : cases)
    {
        const auto result = library.importFile(writeCapture(source, c.from), {});
        EXPECT_TRUE(result.ok) << c.from;
        EXPECT_EQ(result.name, c.to);
    }
    EXPECT_EQ(listed(library), (Names{"Lead_nam.json", "x.nam", "y_WAV.json"}));

    // An AIDA-X model saved as "Lead.nam.json" survives a later Lead.nam, whose sidecar it is not.
    const auto aida = writeAida(source, "Lead.nam.json");
    const auto modelBytes = readText(aida);
    ASSERT_TRUE(library.importFile(aida, {}).ok);
    // This import puts its sidecar at Lead.nam.json, the very name the model arrived with. Had the
    // model kept it, the two would collide.
    ASSERT_TRUE(library.importFile(writeCapture(source, "Lead.nam"), {}).ok);
    // The number is there because the cases above already left a Lead_nam.json in the folder.
    EXPECT_EQ(readText(folder / "Lead_nam (2).json"), modelBytes);
    const auto entries = library.entries();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [](const auto& e) { return e.fileName == "Lead_nam (2).json"; });
    ASSERT_NE(found, entries.end());
    EXPECT_EQ(found->format, "AIDA-X");
}
} // namespace
