/*
 * Forks real processes to check how index updates share a lock. One test has parent and child
 * update the same index at once and counts the records; the other has the child hold the lock and
 * times how long the parent's update waits. Pipes set the order between the processes, and the
 * child reports through its exit status, because expectations that fail in it would not reach the
 * parent's results.
 */
#include "galdris/library/Library.h"
#include "platform/files/FileLock.h"
#include "tests/galdris/library/LibraryTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;

std::string captureName(int i)
{
    // Appended in steps: g++ 12 warns wrongly about a chain of string additions here.
    std::string name = std::to_string(i);
    name.insert(0, 1, 'n');
    name.append(".nam");
    return name;
}

// Gives the child's exit status, or -1 when waiting failed or a signal ended it, so a crash is
// never taken for success.
int waitForChild(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(LibraryIndexProcesses, TwoProcessesUpdatingAtOnceLoseNoRecord)
{
    const auto folder = freshFolder("two-processes");
    fs::create_directories(folder);
    // markLoaded refuses names without a file, so all 400 must exist before the fork.
    for (int i = 0; i < 400; ++i)
        writeText(folder / captureName(i), "x");
    const auto library = libraryAt(folder);

    // A starting gate: the child blocks in read until the parent writes a byte, so the two loops
    // overlap and don't run one after the other.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        char byte = 0;
        (void) ::read(go[0], &byte, 1);
        int failures = 0;
        for (int i = 0; i < 200; ++i)
            failures += library.markLoaded(captureName(i)) ? 0 : 1;
        ::_exit(failures == 0 ? 0 : 1);
    }
    const char byte = 1;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int failures = 0;
    for (int i = 200; i < 400; ++i)
        failures += library.markLoaded(captureName(i)) ? 0 : 1;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(waitForChild(child), 0);

    // The child marks 0 to 199 and the parent 200 to 399. As no name is shared, an update that
    // overwrote the other's would show as a missing key.
    const auto entries = library.readIndex();
    EXPECT_EQ(entries.size(), 400u);
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(entries.contains(captureName(i))) << captureName(i);
}

TEST(LibraryIndexProcesses, AnUpdateWaitsTwoSecondsForAHeldLockThenGoesOn)
{
    const auto folder = freshFolder("held-lock");
    fs::create_directories(folder);
    writeText(folder / "amp.nam", "x");
    const auto library = libraryAt(folder);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const platform::FileLock held(folder / ".library.lock");
        const char byte = held.held() ? 1 : 0;
        (void) ::write(ready[1], &byte, 1);
        // Holds the lock well beyond the two-second wait, so the parent can't succeed just because
        // the lock became free.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ::_exit(0);
    }
    char byte = 0;
    // The timing may begin only once the child confirms that it has the lock; otherwise the update
    // could get in first and finish at once.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(library.markLoaded("amp.nam"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(seconds, 2.0, 0.5);
    EXPECT_TRUE(library.readIndex().contains("amp.nam"));
    EXPECT_EQ(waitForChild(child), 0);
}
} // namespace
