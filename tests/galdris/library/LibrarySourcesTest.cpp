/*
 * Checks how a library folder records where its captures came from and how it keeps one picture
 * per tone. Each test builds a real folder on disk, wraps it in a Library and compares return
 * values with the files left behind. The source tests write the index first, because recording,
 * reading and finding a download all work from that index. The picture tests swap the function
 * that writes bytes, a process-wide setting that their fixture puts back after each test.
 */
#include "galdris/library/Library.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using nlohmann::json;

// The default title suits tests that compare ids only; a second title makes a replaced record
// differ in more than its numbers.
galdris::SourceInfo downloadOf(std::int64_t toneId, std::int64_t modelId, const std::string& title = "Crunch")
{
    return tone3000Source(toneId, modelId, title);
}

// Makes a folder that holds exactly the named files, since freshFolder first deletes what an
// earlier run left. The content "x" is no valid capture, which is enough where only names and
// presence count.
fs::path folderWithFiles(const std::string& name, std::initializer_list<const char*> files)
{
    const auto folder = freshFolder(name);
    fs::create_directories(folder);
    for (const auto* file : files)
        writeText(folder / galdris::pathFromUtf8(file), "x");
    return folder;
}

TEST(LibrarySources, RecordsOneSourcePerFileAndKeepsTheRecordsOtherMembers)
{
    const auto folder = folderWithFiles("record", {"a.nam"});
    const auto library = libraryAt(folder);
    // The index is seeded with members that recordSource doesn't own, so the test can tell a merge
    // from a rewrite of the whole record.
    ASSERT_TRUE(library.writeIndex({{"a.nam", {{"favorite", true}, {"pack", "Box"}, {"lastLoadedAt", 17}}}}));

    // A name that is no file of the folder changes nothing, not even the index's bytes.
    const auto before = readText(library.indexPath());
    // These cover an absent file, a path leading out of the folder, an empty name and the picture
    // folder before it exists.
    for (const std::string name : {"missing.nam", "../a.nam", "", ".tone_pictures"})
        EXPECT_FALSE(library.recordSource(name, downloadOf(5, 7))) << name;
    // Now the name does exist, but as a folder, and must still be refused.
    fs::create_directories(folder / ".tone_pictures");
    EXPECT_FALSE(library.recordSource(".tone_pictures", downloadOf(5, 7)));
    EXPECT_EQ(readText(library.indexPath()), before);

    ASSERT_TRUE(library.recordSource("a.nam", downloadOf(5, 7)));
    // Both ids and the title differ from the first record, so any member left over from it would
    // fail the comparison with the whole JSON below.
    const auto second = downloadOf(6, 9, "Lead");
    ASSERT_TRUE(library.recordSource("a.nam", second));
    const auto record = library.readIndex()["a.nam"];
    EXPECT_EQ(record["favorite"], true);
    EXPECT_EQ(record["pack"], "Box");
    EXPECT_EQ(record["lastLoadedAt"], 17);
    EXPECT_EQ(record["source"], galdris::sourceToJson(second));
    // The ids must stay JSON integers; a comparison of values alone would also accept 6.0 for 6.
    EXPECT_TRUE(record["source"]["toneId"].is_number_integer());
    EXPECT_TRUE(record["source"]["modelId"].is_number_integer());
    // One member for each of the eleven fields that tone3000Source fills, so a field added to the
    // stored form has to be added here too.
    EXPECT_EQ(record["source"].size(), 11u);
    EXPECT_EQ(library.sourceOf("a.nam"), second);
}

TEST(LibrarySources, ReadsTheDefaultSourceWhereNoneIsStored)
{
    const auto folder = folderWithFiles("source-of", {"a.nam"});
    const auto library = libraryAt(folder);
    EXPECT_EQ(library.sourceOf("a.nam"), galdris::SourceInfo{}) << "no index";
    // Each record lacks a usable source in its own way: a string instead of an object, an array as
    // the whole record, and an object without the member. gone.nam has a full source but no file
    // on disk.
    ASSERT_TRUE(library.writeIndex({{"text.nam", {{"source", "tone3000"}}},
                                    {"array.nam", json::array()},
                                    {"bare.nam", {{"favorite", true}}},
                                    {"gone.nam", {{"source", galdris::sourceToJson(downloadOf(3, 4))}}}}));
    // a.nam has a file but no record, and nothing.nam has neither; both give the default like the
    // malformed ones.
    for (const std::string name : {"text.nam", "array.nam", "bare.nam", "a.nam", "nothing.nam"})
        EXPECT_EQ(library.sourceOf(name), galdris::SourceInfo{}) << name;
    // Whether the file is still there plays no part.
    EXPECT_EQ(library.sourceOf("gone.nam"), downloadOf(3, 4));
}

TEST(LibrarySources, FindsTheFirstDownloadStillInTheFolder)
{
    // a.nam is left out on purpose: the index below names it, so the lookup has to pass over it.
    const auto folder = folderWithFiles("find", {"b.nam", "c.nam", "Z.nam", "noid.nam"});
    const auto library = libraryAt(folder);
    EXPECT_EQ(library.findDownloaded("tone3000", 7), "") << "no index";
    // The modelId is missing here, not zero, which the lookup for 0 below relies on.
    json sourceWithoutModel = {{"service", "tone3000"}, {"toneId", 2}};
    ASSERT_TRUE(library.writeIndex({
        {"a.nam", {{"source", galdris::sourceToJson(downloadOf(1, 7))}}}, // deleted by hand
        {"c.nam", {{"source", galdris::sourceToJson(downloadOf(1, 7))}}},
        {"b.nam", {{"source", galdris::sourceToJson(downloadOf(1, 7))}}},
        {"Z.nam", {{"source", galdris::sourceToJson(downloadOf(1, 8))}}},
        {"noid.nam", {{"source", sourceWithoutModel}}},
    }));

    // The service has to match exactly, including case, and no match gives an empty name, not an
    // error.
    const struct
    {
        const char* service;
        std::int64_t modelId;
        const char* found;
    } cases[] = {
        {"tone3000", 7, "b.nam"}, // a.nam is gone; b sorts before c
        {"tone3000", 8, "Z.nam"},
        {"tone3000", 0, "noid.nam"}, // an absent model id counts as 0
        {"Tone3000", 7, ""},
        {"tone3000", 9, ""},
        {"", 7, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(library.findDownloaded(c.service, c.modelId), c.found) << c.service << " " << c.modelId;

    // The index still lists b.nam, so the answer can only change if the lookup checks the disk on
    // every call. With a and b gone, c.nam is the next in order.
    fs::remove(folder / "b.nam");
    EXPECT_EQ(library.findDownloaded("tone3000", 7), "c.nam");
}

// Stands in for a disk that fills up: it really writes the first half, then reports failure. A
// 34-byte picture handed over in one call leaves 17 bytes in the open file.
bool halfThenFail(int fd, const char* data, std::size_t size)
{
    // The result is stored only to quiet the unused-result warning on write; the test needs no
    // full count.
    [[maybe_unused]] const auto written = ::write(fd, data, size / 2);
    return false;
}

class TonePictures : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so a failing writer can't leak into the next
    // test. A null pointer brings back the normal writer.
    void TearDown() override { galdris::detail::setPictureWriter(nullptr); }
};

TEST_F(TonePictures, KeepsOnePictureFilePerTone)
{
    const auto folder = freshFolder("pictures");
    const auto library = libraryAt(folder);
    EXPECT_EQ(library.picturePath(42), folder / ".tone_pictures" / "42.jpg");
    EXPECT_FALSE(library.hasPicture(42));

    // The library folder is made on the first picture.
    const std::string first = "\xff\xd8 first picture";
    ASSERT_TRUE(library.savePicture(42, first.data(), first.size()));
    EXPECT_TRUE(library.hasPicture(42));
    EXPECT_EQ(readText(library.picturePath(42)), first);
    // Saving again for the same tone replaces the whole file; different lengths would show any
    // bytes left from the first save.
    const std::string second = "\xff\xd8 the second, longer picture";
    ASSERT_TRUE(library.savePicture(42, second.data(), second.size()));
    EXPECT_EQ(readText(library.picturePath(42)), second);
    // The temporary file sits beside the picture with .tmp added to its full name, and a finished
    // save must have moved it away.
    EXPECT_FALSE(fs::exists(galdris::pathFromUtf8(galdris::utf8FromPath(library.picturePath(42)) + ".tmp")));

    // Tone id 0 and a folder at the picture's name have no picture.
    fs::create_directories(library.picturePath(43));
    EXPECT_FALSE(library.hasPicture(43));
    EXPECT_FALSE(library.hasPicture(0));
    EXPECT_FALSE(library.hasPicture(-1));
}

TEST_F(TonePictures, RefusesWhatCannotBeAPicture)
{
    const auto folder = freshFolder("refused");
    const auto library = libraryAt(folder);
    const std::string bytes = "jpeg";
    // Tone ids start at 1, so zero and negative ids are refused before any file can get such a
    // name.
    EXPECT_FALSE(library.savePicture(0, bytes.data(), bytes.size()));
    EXPECT_FALSE(library.savePicture(-3, bytes.data(), bytes.size()));
    // A null pointer with a length and a valid pointer with length 0 are separate cases, and
    // neither may create a file.
    EXPECT_FALSE(library.savePicture(5, nullptr, 4));
    EXPECT_FALSE(library.savePicture(5, bytes.data(), 0));
    EXPECT_FALSE(library.hasPicture(5));
    // A library whose path isn't absolute stores nothing, so no picture lands in the current
    // working directory.
    EXPECT_FALSE(galdris::Library("relative/folder").savePicture(5, bytes.data(), bytes.size()));
}

TEST_F(TonePictures, AWriteFailingMidwayLeavesTheOldPictureAsItWas)
{
    const auto folder = freshFolder("failing");
    const auto library = libraryAt(folder);
    const std::string old = "\xff\xd8 the old picture";
    ASSERT_TRUE(library.savePicture(9, old.data(), old.size()));

    // Set only after the old picture is stored, as that first save needs the normal writer.
    galdris::detail::setPictureWriter(&halfThenFail);
    const std::string next = "\xff\xd8 a new picture that is cut short";
    EXPECT_FALSE(library.savePicture(9, next.data(), next.size()));
    EXPECT_EQ(readText(library.picturePath(9)), old);
    // Tone 10 has no earlier picture, so here the failure must leave nothing instead of the old
    // bytes.
    EXPECT_FALSE(library.savePicture(10, next.data(), next.size()));
    EXPECT_FALSE(library.hasPicture(10)) << "no part of a picture under its final name";

    // The failed attempt must not block a later one: whatever it left at the temporary name can't
    // stop this save.
    galdris::detail::setPictureWriter(nullptr);
    ASSERT_TRUE(library.savePicture(10, next.data(), next.size()));
    EXPECT_EQ(readText(library.picturePath(10)), next);
}

TEST_F(TonePictures, NeverWritesThroughWhatLiesAtTheTemporaryName)
{
    const auto folder = freshFolder("planted");
    const auto library = libraryAt(folder);
    // The target lies in a different library folder, so a write through the link would change a
    // file outside this one.
    const auto elsewhere = freshFolder("planted-target") / "victim.txt";
    writeText(elsewhere, "keep me");
    fs::create_directories(folder / ".tone_pictures");
    fs::create_symlink(elsewhere, galdris::pathFromUtf8(galdris::utf8FromPath(library.picturePath(4)) + ".tmp"));

    const std::string bytes = "jpeg";
    // The save fails as a whole: it neither follows the link nor replaces it and carries on.
    EXPECT_FALSE(library.savePicture(4, bytes.data(), bytes.size()));
    EXPECT_EQ(readText(elsewhere), "keep me");
    EXPECT_FALSE(library.hasPicture(4));
}
} // namespace
