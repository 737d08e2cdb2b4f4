/*
 * Checks that a lock file has one holder at a time, within one process and between two, and that
 * waiting for it is bounded. A lock is taken by constructing an object and given up by release, by
 * destruction or by the end of the process. The file itself stays behind, so its existence says
 * nothing about whether it is held.
 */
#include "platform/files/FileLock.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{
using platform::FileLock;
using namespace std::chrono_literals;

std::filesystem::path lockPath(const char* name)
{
    return std::filesystem::path(quorvane_test::temporaryHome()) / name;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(FileLock, OneHolderAtATimeAndReleaseHandsItOn)
{
    const auto path = lockPath("one.lock");
    EXPECT_FALSE(FileLock::isHeldElsewhere(path)) << "no file yet";

    FileLock first(path);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(FileLock::isHeldElsewhere(path));
    EXPECT_FALSE(FileLock(path).held()) << "a second holder in the same process is refused";

    // Ownership passes to the new object, so the release below has to go through it; the old one
    // no longer holds anything.
    FileLock moved(std::move(first));
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(moved.held());
    moved.release();
    EXPECT_FALSE(FileLock::isHeldElsewhere(path));
    EXPECT_TRUE(FileLock(path).held());
    EXPECT_TRUE(std::filesystem::exists(path)) << "the lock file stays";
}

TEST(FileLock, ABoundedWaitGivesUpAfterItsTime)
{
    const auto path = lockPath("busy.lock");
    const FileLock holder(path);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    const FileLock waiter(path, 150);
    EXPECT_FALSE(waiter.held());
    EXPECT_GE(millisecondsSince(start), 150.0);
}

TEST(FileLock, AnotherProcessHoldingItDelaysTheWaiterUntilItLetsGo)
{
    const auto path = lockPath("shared.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The fork comes before the parent takes any lock on this path, so the child starts without an
    // inherited one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        const FileLock held(path);
        // The byte tells the parent whether the child got the lock. The parent's read blocks until
        // it arrives, so the parent never probes too early.
        const char byte = held.held() ? 1 : 0;
        (void) write(ready[1], &byte, 1);
        std::this_thread::sleep_for(300ms);
        // _exit runs no destructors, so the lock object does not release anything itself.
        _exit(0); // the system drops the lock with the process
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_TRUE(FileLock::isHeldElsewhere(path));

    const auto start = std::chrono::steady_clock::now();
    const FileLock waiter(path, 5000);
    EXPECT_TRUE(waiter.held());
    // The child's 300 ms start before the parent's clock does. If the parent needs 40 ms to get
    // here, it waits only about 260, so the bound is lower.
    EXPECT_GE(millisecondsSince(start), 200.0) << "it waited for the other process";
    int status = 0;
    // Collects the child, which would otherwise stay as a zombie.
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(FileLock, AMissingFolderGivesNoLock)
{
    EXPECT_FALSE(FileLock(lockPath("absent/x.lock")).held());
    EXPECT_FALSE(FileLock(lockPath("absent/x.lock"), 50).held());
}
} // namespace
