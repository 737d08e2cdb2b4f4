/*
 * Runs small shell scripts through tool_process::run and checks the status, signal, output and
 * timeout flag it reports. The first test covers how a tool can end and what it prints; the second
 * covers processes that outlive the shell, whose ids the scripts print so that the test can look
 * them up or kill them.
 */
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

tool_process::Result shell(const std::string& script, int timeoutMs = tool_process::kDefaultTimeoutMs)
{
    return tool_process::run("/bin/sh", { "-c", script }, timeoutMs);
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Gone, or a zombie waiting for its reaper: either way no longer running.
bool stopped(pid_t pid)
{
    // No stat file means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (! std::getline(stat, text))
        return true;
    // The name in parentheses may itself hold a ')', so the last one is sought. In "42 (sleep) Z
    // 1" it is at 9, and the state letter at 11.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(ToolProcess, ReportsHowTheToolEndedAndWhatItPrinted)
{
    ::setenv("QUORVANE_TOOL_PROCESS_PROBE", "from the test", 1);
    // A normal exit has signal 0; an end by signal has status -1.
    const struct
    {
        const char* what;
        const char* script;
        int status, signal;
        std::string out, err;
    } cases[] = {
        { "both streams apart", "echo out; echo err >&2; exit 0", 0, 0, "out\n", "err\n" },
        // The flaky case of reading until the pipes close: the exit comes well after.
        { "streams closed long before the exit", "exec >&- 2>&-; sleep 0.3; exit 3", 3, 0, "", "" },
        { "ended by a signal", "echo before; kill -TERM $$", -1, SIGTERM, "before\n", "" },
        { "the test's environment", "printf %s \"$QUORVANE_TOOL_PROCESS_PROBE\"", 0, 0, "from the test", "" },
        { "no input to wait for", "cat; echo read", 0, 0, "read\n", "" },
        { "more than a pipe holds", "head -c 300000 /dev/zero | tr '\\0' x", 0, 0, std::string(300000, 'x'), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto run = shell(c.script, 60000);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, c.status) << run.summary();
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.out.size(), c.out.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print 300,000 characters.
        EXPECT_TRUE(run.out == c.out) << run.summary();
        EXPECT_EQ(run.err, c.err);
    }
    ::unsetenv("QUORVANE_TOOL_PROCESS_PROBE");

    const auto missing = tool_process::run(tool_process::toolPath("quorvane-no-such-tool"), {});
    EXPECT_EQ(missing.status, -1);
    EXPECT_NE(missing.err.find("is not built"), std::string::npos) << missing.err;
}

// A hung tool is killed with what it started, keeping what it printed; one that exits leaving a
// process behind on its pipes is not waited for.
TEST(ToolProcess, AHungToolIsKilledWithItsChildren)
{
    auto start = Clock::now();
    // The script prints the sleeper's id, then waits on it until the 500 ms limit strikes.
    const auto hung = shell("sleep 60 & echo $!; wait", 500);
    EXPECT_LT(secondsSince(start), 30.0);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.status, -1);
    const pid_t sleeper = std::atoi(hung.out.c_str());
    ASSERT_GT(sleeper, 0) << hung.summary();
    // Allows up to 200 times 10 ms, as the killed child may take a moment to disappear.
    for (int i = 0; i < 200 && ! stopped(sleeper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stopped(sleeper)) << "the tool's own child was killed too";

    start = Clock::now();
    // The sleeper inherits the output pipes and holds them open for 60 seconds after the shell has
    // exited.
    const auto left = shell("sleep 60 & echo $!; exit 4");
    EXPECT_LT(secondsSince(start), 30.0) << "its exit, not the closing of its pipes, ends the run";
    EXPECT_FALSE(left.timedOut);
    EXPECT_EQ(left.status, 4);
    const pid_t behind = std::atoi(left.out.c_str());
    // Also guards the kill below: an id of 0 would signal the test's own process group.
    ASSERT_GT(behind, 0) << left.summary();
    ::kill(behind, SIGKILL);
}
} // namespace
