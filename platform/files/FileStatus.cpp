/*
 * Turns a single stat call into a FileStatus, with failure for whatever reason left as the default
 * missing result.
 */
#include "platform/files/FileStatus.h"

#include <sys/stat.h>

namespace platform
{
FileStatus fileStatus(const std::filesystem::path& path)
{
    FileStatus result;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return result;
    if (S_ISREG(status.st_mode))
        result.kind = FileStatus::regular;
    else if (S_ISDIR(status.st_mode))
        result.kind = FileStatus::directory;
    else
        result.kind = FileStatus::other;
    result.sizeBytes = static_cast<std::int64_t>(status.st_size);
    // Seconds are widened before the multiplication, so it runs in 64 bits: 2 s and 5 ns give
    // 2000000005.
    result.modifiedNanos = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000
                           + static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    return result;
}
} // namespace platform
