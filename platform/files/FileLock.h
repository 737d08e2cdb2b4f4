#pragma once

#include <filesystem>

namespace platform
{
// An exclusive advisory lock on a lock file shared by processes (and by separate holders in one
// process): taken on construction, held until release or destruction, and dropped by the
// system when the process ends, so a crash never leaves it behind. The lock file is created
// when missing and never deleted. Not reentrant: a holder that asks again for a lock it holds
// waits for itself.
class FileLock
{
public:
    // Tries once when maxWaitMs is 0, otherwise retries until it is held or maxWaitMs passed.
    explicit FileLock(const std::filesystem::path& lockFile, int maxWaitMs = 0);
    ~FileLock();

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd >= 0; }
    void release();

    // Whether another holder has the lock right now (this probe takes and drops it at once).
    static bool isHeldElsewhere(const std::filesystem::path& lockFile);

private:
    int fd = -1;
};
} // namespace platform
