/*
 * Checks that narrowing permissions to the owner gives the exact modes, can be repeated, and
 * refuses links, missing files and an empty path.
 */
#include "platform/files/OwnerOnly.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
int modeOf(const juce::File& file)
{
    struct stat info {};
    // lstat reports on a link itself, not its target. The mask keeps the setuid, setgid and sticky
    // bits, so a stray one would show as a difference; -1 matches no real mode.
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

TEST(OwnerOnly, FoldersBecome0700AndFiles0600AndLinksAreNotFollowed)
{
    const auto base = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("owner-only");
    base.deleteRecursively();
    const auto folder = base.getChildFile("folder");
    const auto file = base.getChildFile("file.settings");
    const auto link = base.getChildFile("link");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(file.replaceWithText("x"));
    // Both starting modes are set explicitly, wider than the expected ones, so the result does not
    // depend on the umask.
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0664), 0);
    ASSERT_EQ(::symlink(file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE(platform::restrictToOwner(folder));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_FALSE(platform::restrictToOwner(link));
    EXPECT_EQ(modeOf(file), 0664) << "the link's target is untouched";
    EXPECT_TRUE(platform::restrictToOwner(file));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_TRUE(platform::restrictToOwner(file)) << "already so";
    EXPECT_FALSE(platform::restrictToOwner(base.getChildFile("missing")));
    EXPECT_FALSE(platform::restrictToOwner(juce::File()));
}
} // namespace
