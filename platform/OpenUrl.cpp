/*
 * Opens a web or mail address in the user's default program. openUrl refuses other addresses, then
 * calls the opener set through setUrlOpener or, when there is none, starts xdg-open as a detached
 * process. A mutex guards the stored opener.
 */
#include "platform/OpenUrl.h"

#include "platform/WebAddress.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{
namespace
{
std::mutex openerMutex;
UrlOpener& replacement()
{
    static UrlOpener opener;
    return opener;
}

bool isMailAddress(const juce::String& address)
{
    // The bare prefix is 7 characters long, so at least one more must follow.
    if (! address.startsWithIgnoreCase("mailto:") || address.length() <= 7)
        return false;
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || (*p >= 0x7f && *p <= 0x9f) || juce::CharacterFunctions::isWhitespace(*p))
            return false;
    return true;
}

// Only absolute folders of PATH: a relative entry would run whatever lies in the working folder.
std::string findOnPath(const char* program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens(path, ":", {}))
    {
        if (! juce::File::isAbsolutePath(folder))
            continue;
        const auto candidate = juce::File(folder).getChildFile(program);
        // existsAsFile is needed as well, because a folder can also pass X_OK.
        if (candidate.existsAsFile() && access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }
    return {};
}

bool launchXdgOpen(const juce::String& address)
{
    const auto program = findOnPath("xdg-open");
    if (program.empty())
        return false;

    // Everything the children use is made before fork: after it only async-signal-safe calls.
    std::string argument = address.toStdString();
    std::string name = "xdg-open";
    std::vector<char*> argv { name.data(), argument.data(), nullptr };

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The middle child exits at once, so the browser is adopted by init and never
        // left a zombie of ours.
        const pid_t grandchild = fork();
        if (grandchild == 0)
        {
            setsid();
            // Closes every descriptor from 3 up, so xdg-open inherits only the standard streams.
            syscall(SYS_close_range, 3U, ~0U, 0U);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails; _exit skips the exit handlers copied from the parent.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // True says that the second fork worked, not that xdg-open ran.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool openUrl(const juce::String& address)
{
    if (! isAllowedWebAddress(address) && ! isMailAddress(address))
        return false;

    UrlOpener opener;
    {
        // The lock covers only the copy, so an opener may itself call setUrlOpener without
        // deadlock.
        const std::lock_guard<std::mutex> lock(openerMutex);
        opener = replacement();
    }
    return opener ? opener(address) : launchXdgOpen(address);
}

// Hands back the previous opener so the caller can restore it; setting an empty one returns to
// xdg-open.
UrlOpener setUrlOpener(UrlOpener opener)
{
    const std::lock_guard<std::mutex> lock(openerMutex);
    auto previous = std::move(replacement());
    replacement() = std::move(opener);
    return previous;
}
} // namespace platform
