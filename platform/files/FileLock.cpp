#include "platform/files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace platform
{
namespace
{
int openLockFile(const std::filesystem::path& lockFile)
{
    // Close-on-exec: a program this process starts must not keep the lock alive.
    int fd;
    do
        fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool tryLock(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}
} // namespace

FileLock::FileLock(const std::filesystem::path& lockFile, int maxWaitMs)
{
    const int candidate = openLockFile(lockFile);
    if (candidate < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (;;)
    {
        if (tryLock(candidate))
        {
            fd = candidate;
            return;
        }
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until)
            break;
        // A holder that takes the lock again right after letting go leaves only a short gap:
        // short polls find it, long ones can starve behind a busy writer.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(candidate);
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other)
    {
        release();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

void FileLock::release()
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1)); // closing the only descriptor drops the lock
}

bool FileLock::isHeldElsewhere(const std::filesystem::path& lockFile)
{
    int probe;
    do
        probe = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    while (probe < 0 && errno == EINTR);
    if (probe < 0)
        return false; // no lock file, so nobody holds it
    const bool free = tryLock(probe);
    const bool held = ! free && errno == EWOULDBLOCK;
    ::close(probe);
    return held;
}
} // namespace platform
