/*
 * Checks which names the library takes as files of its own. isBareFileName judges the text alone,
 * while fileFor also looks at the disk and gives either the full path or an empty one.
 */
#include "galdris/library/Library.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
namespace fs = std::filesystem;

TEST(LibraryFileFor, BareFileNamesExcludeOnlyEmptyDotsAndBothSeparators)
{
    struct Case
    {
        const char* name;
        bool bare;
    };
    // Dots are refused only as the whole name "." or "..", so "..." and "Lead..v2.nam" pass. A
    // backslash is refused even though Linux allows it in a file name.
    const Case cases[] = {
        { "Crunch.nam", true }, { "Lead..v2.nam", true }, { "...", true }, { ".hidden.wav", true },
        { "Grüne Box.nam", true }, { "", false }, { ".", false }, { "..", false },
        { "../x.nam", false }, { "a/b.nam", false }, { "a\\b.nam", false }, { "/abs.nam", false },
        { "x.nam\\", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(galdris::isBareFileName(c.name), c.bare) << '"' << c.name << '"';
}

TEST(LibraryFileFor, FindsOnlyRegularFilesOfTheFolderByBareName)
{
    const auto root = fs::path(quorvane_test::temporaryHome()) / "library-filefor";
    const auto folder = root / "Captures";
    fs::create_directories(folder / "Sub.nam");
    for (const auto* name : { "Lead..v2.nam", "Grüne Box.nam" })
        std::ofstream(folder / galdris::pathFromUtf8(name)) << "x";
    // This file really exists one level up, so refusing "../outside.nam" below rests on the name
    // and not on a missing file.
    std::ofstream(root / "outside.nam") << "x";
    fs::create_symlink(folder / "Lead..v2.nam", folder / "link.nam");
    fs::create_directory_symlink(folder / "Sub.nam", folder / "dirlink.nam");

    const galdris::Library library(galdris::utf8FromPath(folder));
    struct Case
    {
        const char* name;
        bool found;
    };
    // "Sub.nam/../Lead..v2.nam" would resolve to a file inside the folder and is still refused for
    // its separators. A link counts by its target: link.nam is found, dirlink.nam is not.
    const Case cases[] = {
        { "Lead..v2.nam", true }, { "Grüne Box.nam", true }, { "link.nam", true },
        { "Missing.nam", false }, { "Sub.nam", false }, { "dirlink.nam", false },
        { "../outside.nam", false }, { "Sub.nam/../Lead..v2.nam", false }, { ".", false }, { "", false },
    };
    for (const auto& c : cases)
    {
        const auto path = library.fileFor(c.name);
        if (c.found)
            EXPECT_EQ(path, folder / galdris::pathFromUtf8(c.name)) << c.name;
        else
            EXPECT_TRUE(path.empty()) << c.name << " gave " << path;
    }

    // Without a folder there is no library, not one relative to the working folder.
    EXPECT_TRUE(galdris::Library().fileFor("Lead..v2.nam").empty());
    fs::remove_all(root);
}
} // namespace
