#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// Runs a built tool as a user would, capturing what it prints. A tool that is not built gives
// status -1, so the tests that need it fail instead of skipping.
namespace tool_process
{
struct Result
{
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string toolPath(const char* name) { return std::string(QUORVANE_BIN_DIR) + "/" + name; }

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The captures go beside the other files of the test, in the given folder.
inline Result run(const std::string& tool, std::vector<std::string> args, const std::filesystem::path& folder)
{
    const auto outLog = (folder / "tool-stdout.txt").string();
    const auto errLog = (folder / "tool-stderr.txt").string();
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Result result;
    if (! std::filesystem::exists(tool))
    {
        result.err = "the tool " + tool + " is not built";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = slurp(outLog);
        result.err = slurp(errLog);
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// A refusal is exactly one non-empty line.
inline bool isOneLine(const std::string& text)
{
    return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1;
}
} // namespace tool_process
