#pragma once

#include <cstdint>
#include <filesystem>

namespace platform
{
// What one status read of a path (symbolic links followed) tells.
struct FileStatus
{
    enum Kind
    {
        missing,   // nothing there, or the status could not be read
        regular,
        directory,
        other,     // a FIFO, a device, a socket
    };

    Kind kind = missing;
    std::int64_t sizeBytes = 0;
    std::int64_t modifiedNanos = 0; // modification time, nanoseconds since 1970-01-01 UTC
};

// One stat of the path, so a listing costs one system call per file.
FileStatus fileStatus(const std::filesystem::path& path);
} // namespace platform
