/*
 * Turns a file that exists into its parent folder and shows that folder, through the replacement
 * if one is set and otherwise through xdg-open.
 */
#include "platform/web/RevealFile.h"

#include "platform/web/LaunchOnPath.h"

#include <mutex>

namespace platform
{
namespace
{
std::mutex revealerMutex;
FolderRevealer& replacement()
{
    static FolderRevealer revealer;
    return revealer;
}
} // namespace

bool revealFile(const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;
    const auto folder = file.getParentDirectory();

    // The copy is made under the lock but called outside it, so a slow revealer does not block
    // setFolderRevealer.
    FolderRevealer revealer;
    {
        const std::lock_guard<std::mutex> lock(revealerMutex);
        revealer = replacement();
    }
    return revealer ? revealer(folder) : launchOnPath("xdg-open", folder.getFullPathName());
}

FolderRevealer setFolderRevealer(FolderRevealer revealer)
{
    const std::lock_guard<std::mutex> lock(revealerMutex);
    auto previous = std::move(replacement());
    replacement() = std::move(revealer);
    return previous;
}
} // namespace platform
