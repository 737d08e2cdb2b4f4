/*
 * Reads a file whole into memory through POSIX calls, turning failures into an outcome and a text
 * instead of an exception. One descriptor carries the work: it is opened, checked with fstat, then
 * read to its end, so the checks and the bytes concern the same file. A process-wide counter
 * records each attempt.
 */
#include "galdris/models/LoadFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace galdris::detail
{
bool isRegularFile(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

namespace
{
// Relaxed order is enough, as the count stands alone and no other data is published through it.
std::atomic<std::int64_t> fileReads{0};
} // namespace

std::int64_t modelFileReads() { return fileReads.load(std::memory_order_relaxed); }

void noteModelFileRead() { fileReads.fetch_add(1, std::memory_order_relaxed); }

FileBytes readRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes)
{
    // Counted before the open, so an attempt that fails counts too.
    noteModelFileRead();
    FileBytes result;
    try
    {
        // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer;
        // the descriptor is then checked, not the path, so a swap in between cannot slip past.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            result.outcome = errno == ENOENT || errno == ENOTDIR ? FileBytes::notRegular : FileBytes::unreadable;
            result.error = std::generic_category().message(errno);
            return result;
        }
        // Closes the descriptor on each return below and also when a resize throws.
        struct Closer
        {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};

        struct stat status = {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        {
            result.outcome = FileBytes::notRegular;
            result.error = "not a regular file";
            return result;
        }
        // Refused on the reported size, before memory is taken for it.
        if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
        {
            result.outcome = FileBytes::tooLarge;
            result.error = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
            return result;
        }

        result.bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        for (;;)
        {
            if (got == result.bytes.size())
            {
                // The file may have grown since fstat; read on, up to the limit.
                if (result.bytes.size() > maxBytes)
                {
                    result.bytes.clear();
                    result.outcome = FileBytes::tooLarge;
                    result.error = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
                    return result;
                }
                // One byte past the limit is the most ever asked for, and filling it proves the
                // file too large. With the default limit an empty file also comes here, gets 65536
                // bytes of room, reads 0 and ends as an empty result with outcome read.
                result.bytes.resize(std::min<std::size_t>(result.bytes.size() + 65536, maxBytes + 1));
            }
            const auto n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result.bytes.clear();
                result.outcome = FileBytes::unreadable;
                result.error = std::generic_category().message(errno);
                return result;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // Cuts off the room that the last read left unused.
        result.bytes.resize(got);
        result.outcome = FileBytes::read;
    }
    catch (const std::exception& error)
    {
        result.bytes.clear();
        result.outcome = FileBytes::unreadable;
        result.error = error.what();
    }
    return result;
}
} // namespace galdris::detail
