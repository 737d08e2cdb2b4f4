/*
 * Checks how the settings folder follows HOME, and that the nanosecond and millisecond clocks
 * advance together. HOME belongs to the whole process, so the tests that change it do so through a
 * guard that restores the temporary home.
 */
#include "platform/files/AppData.h"
#include "platform/system/Clock.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
// Sets HOME for one test and puts the process's temporary HOME back afterwards.
class ScopedHome
{
public:
    explicit ScopedHome(const char* value) { setenv("HOME", value, 1); }
    ~ScopedHome() { setenv("HOME", quorvane_test::temporaryHome().c_str(), 1); }
};

TEST(AppData, RoamingFolderIsTheUserConfigFolder)
{
    const auto folder = platform::roamingAppDataFolder();
    EXPECT_EQ(folder.getFullPathName(), juce::String(quorvane_test::temporaryHome()) + "/.config");
    EXPECT_TRUE(platform::hasPersistence());
}

TEST(AppData, EmptyRootOrRelativeBaseMeansNoPersistence)
{
    for (const char* home : { "", "relative/home", "/" })
    {
        // The guard lives for one pass of the loop, so HOME is restored even between the cases.
        ScopedHome scoped(home);
        EXPECT_EQ(platform::roamingAppDataFolder(), juce::File()) << "HOME=" << home;
        EXPECT_FALSE(platform::hasPersistence());
    }
}

TEST(Clock, BothClocksAreMonotonicAndAgree)
{
    const auto startNs = platform::highResolutionNanos();
    const auto startMs = platform::millisecondCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto elapsedNs = platform::highResolutionNanos() - startNs;
    const auto elapsedMs = platform::millisecondCounter() - startMs;
    EXPECT_GE(elapsedNs, 20'000'000);
    EXPECT_GE(elapsedMs, 19u);
    // The clocks are read one after the other and the counter has whole milliseconds, hence the
    // tolerance: 20.6 ms against a count of 21 differs by 0.4.
    EXPECT_NEAR(static_cast<double>(elapsedMs), elapsedNs / 1e6, 2.0);
}
} // namespace
