/*
 * Checks that preset saves from several processes don't lose each other's work. Each test forks a
 * child that works on the same presets file, then the parent saves as well and reads the result
 * back. The child can't report through the test framework, so it passes its result on as an exit
 * code.
 */
#include "galdris/library/UserPresetStore.h"
#include "platform/files/FileLock.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using galdris::UserPresetStore;

// The random part of the name keeps the tests and repeated runs from sharing a presets file or its
// lock.
juce::File freshPresetsFile()
{
    const auto folder = fs::path(quorvane_test::temporaryHome()) / ("presets-" + juce::Uuid().toString().toStdString());
    fs::create_directories(folder);
    return juce::File(juce::String((folder / "Presets.xml").string()));
}

juce::ValueTree stateOf(int n)
{
    juce::ValueTree tree("PARAMS");
    tree.setProperty("ampName", juce::String(n) + ".nam", nullptr);
    return tree;
}

TEST(UserPresetStoreProcesses, TwoProcessesSavingAtOnceBothKeepEveryPreset)
{
    const auto file = freshPresetsFile();
    // Each process builds its own store after the fork, so they share only the file. An empty
    // return from put counts as a failed save.
    const auto saveFifty = [&](const char* prefix) {
        UserPresetStore store(file);
        int failed = 0;
        for (int i = 0; i < 50; ++i)
            failed += store.put(juce::String(prefix) + juce::String(i), stateOf(i)).isEmpty() ? 1 : 0;
        return failed;
    };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the cleanup and the remaining tests that the child inherited from the parent.
    if (child == 0)
        ::_exit(saveFifty("child ") == 0 ? 0 : 1);
    EXPECT_EQ(saveFifty("parent "), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    UserPresetStore store(file);
    store.load();
    std::set<juce::String> names;
    for (const auto& entry : store.entries)
        names.insert(entry.name);
    // 50 names from each side make 100. Comparing the set and the list also rules out presets
    // stored twice.
    EXPECT_EQ(names.size(), 100u);
    EXPECT_EQ(store.entries.size(), 100u);
}

TEST(UserPresetStoreProcesses, AHeldLockDelaysASaveByTwoSecondsAndNoMore)
{
    const auto file = freshPresetsFile();
    const fs::path lockFile = file.getFullPathName().toStdString() + ".lock";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child holds the lock for five seconds, well beyond the two that a save waits.
        const platform::FileLock lock(lockFile);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ::_exit(lock.held() ? 0 : 1);
    }
    const auto waitStart = std::chrono::steady_clock::now();
    // The parent must not start timing before the child has the lock. The wait ends after three
    // seconds, so a child that failed can't hang the test.
    while (! platform::FileLock::isHeldElsewhere(lockFile) && std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(platform::FileLock::isHeldElsewhere(lockFile));

    UserPresetStore store(file);
    const auto start = std::chrono::steady_clock::now();
    // The save goes ahead without the lock once the wait is over, as losing the user's preset
    // would be worse than a missed turn.
    EXPECT_EQ(store.put("Clean", stateOf(1)), "Clean");
    const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(waited, 2.0, 0.5);
    store.load();
    EXPECT_EQ(store.indexOf("Clean"), 0);

    ::kill(child, SIGKILL);
    // The child is still asleep, so it is killed and then collected to leave no zombie process.
    int status = 0;
    ::waitpid(child, &status, 0);
}
} // namespace
