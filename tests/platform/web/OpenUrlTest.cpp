#include "platform/web/OpenUrl.h"
#include "tests/platform/web/StandInXdgOpen.h"

#include <gtest/gtest.h>

namespace
{
using StandInBrowser = platform_test::StandInXdgOpen;

TEST_F(StandInBrowser, TheAddressArrivesAsTheOneArgumentUnchanged)
{
    // A shell reading this text would create the marker file. ${IFS} takes the place of a blank,
    // since an address with a real blank is refused.
    const juce::String address = "https://example.com/?q='quoted'&r=\"double\";touch%20x;$(touch${IFS}"
                                 + marker.getFullPathName() + ")`id`|cat>x&";
    ASSERT_TRUE(platform::openUrl(address));
    EXPECT_EQ(waitForArguments(), "1\n" + address + "\n");
    juce::Thread::sleep(100);
    EXPECT_FALSE(marker.exists());

    // Without this, waitForArguments would find the first launch's log and return the old address
    // at once.
    log.deleteFile();
    const juce::String mail = "mailto:delete@tone3000.example?subject=Delete%20my%20account";
    ASSERT_TRUE(platform::openUrl(mail));
    EXPECT_EQ(waitForArguments(), "1\n" + mail + "\n");
}

TEST_F(StandInBrowser, ForbiddenAddressesStartNothing)
{
    const char* refused[] = { "file:///etc/passwd", "javascript:alert(1)", "https://exa mple.com/",
                              "https://example.com/\x01", "https://example.com/\n", "http://example.com/",
                              "mailto:", "mailto:a b@example.com", "" };
    for (const auto* address : refused)
        EXPECT_FALSE(platform::openUrl(address)) << address;
    // A launched script writes its log a little later, so its absence means something only after a
    // wait.
    juce::Thread::sleep(200);
    EXPECT_FALSE(log.existsAsFile());
}

TEST_F(StandInBrowser, NoXdgOpenOnThePathGivesFalse)
{
    setenv("PATH", folder.getChildFile("empty").getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE(platform::openUrl("https://example.com/"));
    // A relative PATH entry is skipped even when the working folder holds an xdg-open.
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();
    setenv("PATH", ".", 1);
    EXPECT_FALSE(platform::openUrl("https://example.com/"));
    // Goes back before TearDown deletes the folder, which would otherwise still be the working
    // folder.
    previousFolder.setAsCurrentWorkingDirectory();
    juce::Thread::sleep(200);
    EXPECT_FALSE(log.existsAsFile());
}

TEST(OpenUrl, ASeamReplacesTheBrowserAfterTheCheck)
{
    juce::StringArray opened;
    auto previous = platform::setUrlOpener([&](const juce::String& address) {
        opened.add(address);
        return true;
    });
    EXPECT_TRUE(platform::openUrl("https://example.com/a"));
    EXPECT_FALSE(platform::openUrl("javascript:alert(1)"));
    // The lambda holds a reference to the local list, so it must not stay installed after this
    // test.
    platform::setUrlOpener(std::move(previous));
    EXPECT_EQ(opened, juce::StringArray("https://example.com/a"));
}
} // namespace
