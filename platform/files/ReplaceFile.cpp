#include "platform/files/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform
{
namespace
{
int openNoInterrupt(const char* path, int flags)
{
    int fd;
    do
        fd = ::open(path, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

bool replaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    const int fd = openNoInterrupt(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool flushed = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::fsync(fd) == 0;
    ::close(fd);
    // Unlike a delete-then-move, rename(2) never leaves a moment without a target.
    if (!flushed || std::rename(temporary.c_str(), target.c_str()) != 0)
        return false;
    // The rename itself reaches the disk with the folder's entry; a failure here loses nothing
    // the caller could act on.
    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    if (const int dir = openNoInterrupt(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace platform
