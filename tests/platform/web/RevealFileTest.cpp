#include "platform/web/RevealFile.h"
#include "tests/platform/web/StandInXdgOpen.h"

#include <gtest/gtest.h>

namespace
{
using StandInFileBrowser = platform_test::StandInXdgOpen;

// Folder names that a shell would read as commands, quotes or word breaks; xdg-open must get
// the folder's path as it is, as one argument, and nothing may run.
TEST_F(StandInFileBrowser, TheFolderArrivesAsTheOneArgumentUnchanged)
{
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // The names below run "touch x" with a relative path, so a shell would leave x in this folder,
    // where the check after the loop looks for it.
    ASSERT_TRUE(folder.setAsCurrentWorkingDirectory());
    const char* names[] = { "a \"$(touch x)\" b", "a `touch x` b", "it's; touch x", "-n $HOME" };
    for (const auto* name : names)
    {
        SCOPED_TRACE(name);
        log.deleteFile();
        const auto holder = folder.getChildFile(name);
        ASSERT_TRUE(holder.createDirectory());
        const auto file = holder.getChildFile("capture.nam");
        ASSERT_TRUE(file.replaceWithText("{}"));

        ASSERT_TRUE(platform::revealFile(file));
        // The leading 1 is the argument count: a name with blanks would give a higher one if it
        // were split.
        EXPECT_EQ(waitForArguments(), "1\n" + holder.getFullPathName() + "\n");
    }
    juce::Thread::sleep(100);
    EXPECT_FALSE(folder.getChildFile("x").exists());
    previousFolder.setAsCurrentWorkingDirectory();
}

TEST_F(StandInFileBrowser, AFileThatIsGoneStartsNothing)
{
    const auto gone = folder.getChildFile("gone.nam");
    const auto aFolder = folder.getChildFile("a folder");
    ASSERT_TRUE(aFolder.createDirectory());
    for (const auto& file : { gone, aFolder, juce::File() })
        EXPECT_FALSE(platform::revealFile(file)) << file.getFullPathName();

    setenv("PATH", folder.getChildFile("empty").getFullPathName().toRawUTF8(), 1);
    const auto present = folder.getChildFile("present.nam");
    ASSERT_TRUE(present.replaceWithText("{}"));
    EXPECT_FALSE(platform::revealFile(present)) << "no xdg-open on the path";
    juce::Thread::sleep(200);
    EXPECT_FALSE(log.existsAsFile());
}

TEST(RevealFile, ASeamGetsTheFolderAfterTheCheck)
{
    // createTempFile only picks an unused name, so the folder still has to be created.
    const auto folder = juce::File::createTempFile("reveal");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("capture.nam");
    ASSERT_TRUE(file.replaceWithText("{}"));

    juce::Array<juce::File> shown;
    auto previous = platform::setFolderRevealer([&](const juce::File& holder) {
        shown.add(holder);
        return true;
    });
    EXPECT_TRUE(platform::revealFile(file));
    EXPECT_FALSE(platform::revealFile(folder.getChildFile("gone.nam")));
    platform::setFolderRevealer(std::move(previous));
    // One entry means the missing file was turned down before the revealer was called.
    EXPECT_EQ(shown, juce::Array<juce::File>(folder));
    folder.deleteRecursively();
}
} // namespace
