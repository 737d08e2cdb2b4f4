/*
 * Checks an address and then passes it to the replacement opener if one is set, otherwise to
 * xdg-open; the replacement is shared between threads and guarded by a mutex.
 */
#include "platform/web/OpenUrl.h"

#include "platform/web/LaunchOnPath.h"
#include "platform/web/WebAddress.h"

#include <mutex>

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
    // "mailto:" is 7 characters, so a bare scheme with no recipient is refused.
    if (! address.startsWithIgnoreCase("mailto:") || address.length() <= 7)
        return false;
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || (*p >= 0x7f && *p <= 0x9f) || juce::CharacterFunctions::isWhitespace(*p))
            return false;
    return true;
}
} // namespace

bool openUrl(const juce::String& address)
{
    if (! isAllowedWebAddress(address) && ! isMailAddress(address))
        return false;

    // Called from a copy after the lock is released, so an opener may itself call setUrlOpener
    // without deadlock.
    UrlOpener opener;
    {
        const std::lock_guard<std::mutex> lock(openerMutex);
        opener = replacement();
    }
    return opener ? opener(address) : launchOnPath("xdg-open", address);
}

UrlOpener setUrlOpener(UrlOpener opener)
{
    const std::lock_guard<std::mutex> lock(openerMutex);
    auto previous = std::move(replacement());
    replacement() = std::move(opener);
    return previous;
}
} // namespace platform
