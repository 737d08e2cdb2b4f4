#include "platform/files/OwnerOnly.h"

#include <sys/stat.h>

namespace platform
{
bool restrictToOwner(const juce::File& path)
{
    const auto text = path.getFullPathName();
    if (text.isEmpty())
        return false;
    struct stat status {};
    // A link is not followed: its target may be anything of anyone.
    if (::lstat(text.toRawUTF8(), &status) != 0 || S_ISLNK(status.st_mode))
        return false;
    const mode_t wanted = S_ISDIR(status.st_mode) ? 0700 : 0600;
    return (status.st_mode & 07777) == wanted || ::chmod(text.toRawUTF8(), wanted) == 0;
}
} // namespace platform
