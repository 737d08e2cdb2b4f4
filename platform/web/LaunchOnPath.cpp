/*
 * Looks a program up in PATH and starts it through two forks, so the caller waits only for a
 * short-lived middle child while the program runs on in a session of its own.
 */
#include "platform/web/LaunchOnPath.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform
{
namespace
{
// Only absolute folders of PATH: a relative entry would run whatever lies in the working folder.
std::string findOnPath(const char* program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens(path, ":", {}))
    {
        if (! juce::File::isAbsolutePath(folder))
            continue;
        const auto candidate = juce::File(folder).getChildFile(program);
        if (candidate.existsAsFile() && access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}
} // namespace

bool launchOnPath(const char* program, const juce::String& argument)
{
    const auto found = findOnPath(program);
    if (found.empty())
        return false;

    // Everything the children use is made before fork: after it only async-signal-safe calls.
    std::string text = argument.toStdString();
    // execv takes pointers to writable characters, hence the copies; argv holds their addresses,
    // so both strings must stay unchanged until the forks.
    std::string name = program;
    std::vector<char*> argv { name.data(), text.data(), nullptr };

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        const pid_t grandchild = fork();
        if (grandchild == 0)
        {
            setsid();
            // Closes descriptors 3 and up, so the program inherits just the three standard
            // streams.
            syscall(SYS_close_range, 3U, ~0U, 0U);
            execv(found.c_str(), argv.data());
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    // A signal can interrupt the wait; giving up on EINTR would leave the middle child unreaped.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace platform
