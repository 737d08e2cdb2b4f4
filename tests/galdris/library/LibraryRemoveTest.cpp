/*
 * Removes library files from real folders on disk and checks what goes along with them: the
 * sidecar, the index record and, once no other record refers to the same tone, its picture. The
 * tests set up files, pictures and an index by hand, call remove(), and then compare the disk and
 * the index with what was there before. A refused or failed removal must change nothing. The file
 * deletion can be swapped through a free function rather than per library object, so the fixture
 * puts the default back after each test.
 */
#include "galdris/library/Library.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;
using nlohmann::json;

// Goes through the library's own sourceToJson, so the records have the form the library itself
// produces. The tone id ties a record to a picture; records can share it while their model ids
// differ.
json sourceOfTone(std::int64_t toneId, std::int64_t modelId)
{
    galdris::SourceInfo source;
    source.service = "tone3000";
    source.toneId = toneId;
    source.modelId = modelId;
    return galdris::sourceToJson(source);
}

// A library file with its sidecar.
void addFile(const fs::path& folder, const std::string& name)
{
    writeText(folder / name, "model");
    writeText(galdris::sidecarPath(folder / name), "{}");
}

// A failed ASSERT leaves only this helper, not the calling test, which then runs on with the
// failure already recorded.
void addPicture(const galdris::Library& library, std::int64_t toneId)
{
    const std::string bytes = "jpeg";
    ASSERT_TRUE(library.savePicture(toneId, bytes.data(), bytes.size()));
}

// Stands in for the real deletion: it reports failure and leaves the file alone, like a file that
// something else holds open.
bool keepFile(const fs::path&) { return false; }

class LibraryRemove : public ::testing::Test
{
protected:
    // Runs even when an ASSERT has ended the test early, so keepFile cannot leak into the next
    // test. A null pointer brings the default deletion back.
    void TearDown() override { galdris::detail::setFileRemover(nullptr); }
};

TEST_F(LibraryRemove, KeepsATonePictureUntilItsLastRecordGoes)
{
    const auto folder = freshFolder("shared-picture");
    const auto library = libraryAt(folder);
    addFile(folder, "a.nam");
    addFile(folder, "b.nam");
    addPicture(library, 5);
    // c.nam was deleted by hand; its record still refers to the tone.
    ASSERT_TRUE(library.writeIndex({{"a.nam", {{"source", sourceOfTone(5, 1)}, {"favorite", true}}},
                                    {"b.nam", {{"source", sourceOfTone(5, 2)}}},
                                    {"c.nam", {{"source", sourceOfTone(5, 3)}}}}));

    // Two of the three records of tone 5 are left after this call, b.nam and c.nam, so the picture
    // has to stay.
    EXPECT_TRUE(library.remove("a.nam"));
    EXPECT_FALSE(fs::exists(folder / "a.nam"));
    EXPECT_FALSE(fs::exists(folder / "a.nam.json"));
    EXPECT_FALSE(library.readIndex().contains("a.nam"));
    EXPECT_TRUE(library.hasPicture(5));
    EXPECT_TRUE(library.remove("b.nam"));
    EXPECT_TRUE(library.hasPicture(5)) << "c.nam's record still uses it";
    // There is no file to delete, which counts as success, and the record is dropped all the same.
    // It was the last one for tone 5, so the picture goes now.
    EXPECT_TRUE(library.remove("c.nam")) << "a name without a file";
    EXPECT_EQ(library.readIndex(), json::object());
    EXPECT_FALSE(library.hasPicture(5));
    EXPECT_FALSE(fs::exists(library.picturePath(5)));
}

TEST_F(LibraryRemove, DeletesNoPictureForARecordWithoutATone)
{
    const auto folder = freshFolder("no-tone");
    const auto library = libraryAt(folder);
    for (const char* name : {"zero.nam", "plain.nam", "text.nam"})
        addFile(folder, name);
    // Picture 1 belongs to no record and picture 2 to other.nam. Both must survive, so a removal
    // may delete only the picture of its own record's tone and must not sweep up unreferenced
    // ones.
    addPicture(library, 1);
    addPicture(library, 2);
    // Three ways to have no tone: the id 0, no source at all, and a source that is text instead of
    // an object.
    ASSERT_TRUE(library.writeIndex({{"zero.nam", {{"source", sourceOfTone(0, 4)}}},
                                    {"plain.nam", {{"favorite", true}, {"pack", "Box"}}},
                                    {"text.nam", {{"source", "tone3000"}}},
                                    {"other.nam", {{"source", sourceOfTone(2, 9)}}}}));
    for (const char* name : {"zero.nam", "plain.nam", "text.nam"})
    {
        EXPECT_TRUE(library.remove(name)) << name;
        EXPECT_FALSE(library.readIndex().contains(name)) << name;
    }
    EXPECT_TRUE(library.hasPicture(1));
    EXPECT_TRUE(library.hasPicture(2));
    EXPECT_EQ(library.readIndex(), json({{"other.nam", {{"source", sourceOfTone(2, 9)}}}}));
}

TEST_F(LibraryRemove, LeavesTheIndexUntouchedForAFileWithoutARecord)
{
    const auto folder = freshFolder("no-record");
    const auto library = libraryAt(folder);
    addFile(folder, "loose.nam");
    ASSERT_TRUE(library.writeIndex({{"kept.nam", {{"favorite", true}}}}));
    const auto before = readText(library.indexPath());
    // Equal text alone would not reveal an index rewritten with the same content, so the write
    // time is compared too.
    const auto modified = fs::last_write_time(library.indexPath());

    EXPECT_TRUE(library.remove("loose.nam"));
    EXPECT_FALSE(fs::exists(folder / "loose.nam"));
    EXPECT_FALSE(fs::exists(folder / "loose.nam.json"));
    EXPECT_EQ(readText(library.indexPath()), before);
    EXPECT_EQ(fs::last_write_time(library.indexPath()), modified);

    // Nothing at all under the name: still nothing left there.
    EXPECT_TRUE(library.remove("never.nam"));
    EXPECT_EQ(readText(library.indexPath()), before);
}

TEST_F(LibraryRemove, RefusesNamesThatLeaveTheFolder)
{
    const auto root = freshFolder("escape");
    const auto folder = root / "lib";
    const auto library = libraryAt(folder);
    // Lies one level above the library folder, so "../x.nam" names a file that exists and a wrong
    // deletion would show.
    addFile(root, "x.nam");
    // Where a backslash is an ordinary character, this is one file directly in the folder. It is
    // refused even so, although it also has a record.
    addFile(folder, "a\\b.nam");
    addFile(folder, "b.nam");
    ASSERT_TRUE(library.writeIndex({{"a\\b.nam", {{"favorite", true}}}}));
    const auto before = readText(library.indexPath());

    for (const std::string name : {"../x.nam", "a\\b.nam", "..\\x.nam", "sub/b.nam", "", ".", ".."})
        EXPECT_FALSE(library.remove(name)) << name;
    EXPECT_TRUE(fs::exists(root / "x.nam"));
    EXPECT_TRUE(fs::exists(root / "x.nam.json"));
    EXPECT_TRUE(fs::exists(folder / "a\\b.nam"));
    EXPECT_TRUE(fs::exists(folder / "a\\b.nam.json"));
    EXPECT_TRUE(fs::exists(folder / "b.nam"));
    EXPECT_EQ(readText(library.indexPath()), before);
    // A library on a relative path refuses even a plain name.
    EXPECT_FALSE(galdris::Library("relative").remove("b.nam"));
}

TEST_F(LibraryRemove, AFileThatStaysKeepsItsSidecarRecordAndPicture)
{
    const auto folder = freshFolder("stays");
    const auto library = libraryAt(folder);
    addFile(folder, "held.nam");
    addPicture(library, 8);
    const json entries = {{"held.nam", {{"source", sourceOfTone(8, 1)}, {"pack", "Box"}, {"lastLoadedAt", 3}}}};
    ASSERT_TRUE(library.writeIndex(entries));
    const auto before = readText(library.indexPath());

    galdris::detail::setFileRemover(&keepFile);
    // The file has to go first: as its deletion fails, the sidecar, the record and the picture
    // must all still be there.
    EXPECT_FALSE(library.remove("held.nam"));
    EXPECT_TRUE(fs::exists(folder / "held.nam"));
    EXPECT_EQ(readText(folder / "held.nam.json"), "{}");
    EXPECT_EQ(readText(library.indexPath()), before);
    EXPECT_TRUE(library.hasPicture(8));
    // The 1 is the model id from the source, not the tone id 8.
    EXPECT_EQ(library.findDownloaded("tone3000", 1), "held.nam");

    // A folder at the name cannot be deleted as a file either.
    galdris::detail::setFileRemover(nullptr);
    fs::create_directories(folder / "dir.nam");
    EXPECT_FALSE(library.remove("dir.nam"));
    EXPECT_TRUE(fs::is_directory(folder / "dir.nam"));

    EXPECT_TRUE(library.remove("held.nam"));
    EXPECT_FALSE(fs::exists(folder / "held.nam.json"));
    EXPECT_FALSE(library.hasPicture(8));
}

TEST_F(LibraryRemove, TakesALinkAwayWithoutTouchingItsTarget)
{
    const auto folder = freshFolder("link");
    const auto library = libraryAt(folder);
    const auto outside = freshFolder("link-target") / "real.nam";
    writeText(outside, "model");
    // create_symlink does not create missing parent folders.
    fs::create_directories(folder);
    fs::create_symlink(outside, folder / "linked.nam");
    EXPECT_TRUE(library.remove("linked.nam"));
    // symlink_status looks at the link itself. A plain exists() follows the link and would also be
    // false for one left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "linked.nam")));
    EXPECT_EQ(readText(outside), "model");
}
} // namespace
