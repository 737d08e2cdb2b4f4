#pragma once

#include "tests/support/Sanitized.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Runs a built tool as a user would, capturing what it prints: with the test's own environment
// (so variables a test set reach it), no input, and its standard output and error apart. Every
// run waits for the tool's exit before its status is read; a tool that outlives its time is
// killed, with whatever it started, and reported as hung. A tool that is not built gives
// status -1, so the tests that need it fail instead of skipping.
namespace tool_process
{
inline constexpr int kDefaultTimeoutMs = quorvane_test::sanitizedOr(120000, 300000);

struct Result
{
    int status = -1; // the exit code; -1 if it did not start, hung or was ended by a signal
    int signal = 0; // the signal that ended it, if one did
    bool timedOut = false; // it outlived its time and was killed
    std::string out;
    std::string err;

    // Both streams, for checks that do not mind which one a line went to.
    std::string printed() const { return out + err; }

    // How it ended and what it printed, for a failed check's message.
    std::string summary() const
    {
        std::string how = timedOut ? "killed after its time ran out" : signal != 0 ? "ended by signal " + std::to_string(signal)
                                                                                   : "exit status " + std::to_string(status);
        return how + "\n--- stdout:\n" + out + "\n--- stderr:\n" + err;
    }
};

inline std::string toolPath(const char* name) { return std::string(QUORVANE_BIN_DIR) + "/" + name; }

namespace detail
{
// Reads what is there without blocking; false once the pipe is closed (or broken).
inline bool readAvailable(int fd, std::string& into)
{
    char buffer[65536];
    for (;;)
    {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            into.append(buffer, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 && errno == EAGAIN;
    }
}

inline void decode(int status, Result& result)
{
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
}
} // namespace detail

// tool: a path (toolPath for the project's own); args: what follows it on the command line.
inline Result run(const std::string& tool, std::vector<std::string> args, int timeoutMs = kDefaultTimeoutMs)
{
    Result result;
    if (::access(tool.c_str(), X_OK) != 0)
    {
        result.err = "the tool " + tool + " is not built";
        return result;
    }
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec, so tools other threads start meanwhile do not hold these pipes open.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
    {
        result.err = std::string("no pipe: ") + std::strerror(errno);
        return result;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
    {
        result.err = std::string("no pipe: ") + std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // Its own process group, so a hung tool is killed together with what it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0)
    {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = "could not start " + tool + ": " + std::strerror(spawned);
        return result;
    }

    struct Stream
    {
        int fd;
        std::string* text;
        bool open = true;
    } streams[] = { { outPipe[0], &result.out }, { errPipe[0], &result.err } };
    for (const auto& s : streams)
        ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    const auto drain = [&streams]
    {
        for (auto& s : streams)
            if (s.open)
                s.open = detail::readAvailable(s.fd, *s.text);
    };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;)
    {
        // Output is read while it runs, so a full pipe never stalls the tool.
        if (::waitpid(child, &status, WNOHANG) == child)
        {
            // What it printed before its exit is in the pipes; a process it left behind may
            // keep them open, so what is there is read and no more awaited.
            drain();
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
        {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            drain();
            result.timedOut = true;
            break;
        }
        pollfd ready[2];
        nfds_t count = 0;
        for (const auto& s : streams)
            if (s.open)
                ready[count++] = { s.fd, POLLIN, 0 };
        // Short waits: a closed pair of pipes says nothing about the exit.
        if (::poll(ready, count, static_cast<int>(left < 20 ? left : 20)) > 0)
            drain();
    }
    for (const auto& s : streams)
        ::close(s.fd);
    if (! result.timedOut)
        detail::decode(status, result);
    return result;
}

// A refusal is exactly one non-empty line.
inline bool isOneLine(const std::string& text)
{
    return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1;
}
} // namespace tool_process
