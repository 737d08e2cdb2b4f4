/*
 * Checks that replacing a file swaps the new content in by a move, and that a refused replacement
 * leaves the target as it was. Each test works in its own emptied folder, writes a temporary file
 * beside the target and then reads back what the target holds.
 */
#include "platform/files/ReplaceFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

fs::path freshFolder(const char* name)
{
    const auto folder = fs::path(quorvane_test::temporaryHome()) / "replace" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The unnamed stream closes at the end of the statement, so the text is in the file before the
// caller moves or reads it.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplaceFile, MovesTheTemporaryFileOverTheTargetOrOntoNothing)
{
    const auto folder = freshFolder("moves");
    writeText(folder / "index.tmp", "new");
    EXPECT_TRUE(platform::replaceFile(folder / "index.tmp", folder / "index"));
    EXPECT_EQ(readText(folder / "index"), "new");
    EXPECT_FALSE(fs::exists(folder / "index.tmp"));

    // A reader holding the old file keeps reading the old text: the target is never deleted
    // and rewritten, only replaced.
    std::ifstream reader(folder / "index", std::ios::binary);
    writeText(folder / "index.tmp", "newer");
    EXPECT_TRUE(platform::replaceFile(folder / "index.tmp", folder / "index"));
    // The reader was opened before the move and stays on the old file, while a fresh open by name
    // finds the new one.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), "new");
    EXPECT_EQ(readText(folder / "index"), "newer");
}

TEST(ReplaceFile, FailsWithTheTargetUntouched)
{
    const auto folder = freshFolder("fails");
    writeText(folder / "index", "old");
    fs::create_directories(folder / "dir.tmp");
    writeText(folder / "elsewhere", "link target");
    fs::create_symlink(folder / "elsewhere", folder / "link.tmp");
    // Opening a FIFO for reading normally blocks until a writer appears, so a replacement that
    // simply opened its source could hang here.
    ASSERT_EQ(::mkfifo((folder / "fifo.tmp").c_str(), 0600), 0);
    // A bare rename would succeed for the link and the FIFO and put them in the target's place, so
    // the kind of source has to be checked as well.
    for (const auto* temporary : {"missing.tmp", "dir.tmp", "link.tmp", "fifo.tmp"})
    {
        EXPECT_FALSE(platform::replaceFile(folder / temporary, folder / "index")) << temporary;
        EXPECT_EQ(readText(folder / "index"), "old") << temporary;
    }

    // The folder is not empty, so its content shows that nothing was cleared away, and the
    // temporary file must survive the refusal too.
    fs::create_directories(folder / "target-dir" / "inside");
    writeText(folder / "ok.tmp", "new");
    EXPECT_FALSE(platform::replaceFile(folder / "ok.tmp", folder / "target-dir"));
    EXPECT_TRUE(fs::is_directory(folder / "target-dir" / "inside"));
    EXPECT_EQ(readText(folder / "ok.tmp"), "new");
}
} // namespace
