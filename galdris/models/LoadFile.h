#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace galdris::detail
{
// Paths reach the loaders from saved states and presets, so a loader opens only regular files
// (a symlink to one is fine): a FIFO or a device would block the loading thread.
inline constexpr std::uint64_t maxModelFileBytes = std::uint64_t{256} << 20;

struct FileBytes
{
    enum Outcome
    {
        read,
        notRegular, // missing, a folder, a FIFO, a device ...
        tooLarge,   // more than the limit
        unreadable, // opened but not read
    };

    Outcome outcome = unreadable;
    std::string bytes; // the whole file when read
    std::string error; // why not, for a detail text
};

// Whether the path names a regular file, following symlinks.
bool isRegularFile(const std::filesystem::path& file);

// How many times the loaders have read a model file's contents in this process: each
// readRegularFile, and each noteModelFileRead of a reader of its own (a cabinet's WAV).
std::int64_t modelFileReads();
void noteModelFileRead();

// The whole of a regular file of at most maxBytes bytes. Never blocks on a special file and
// never throws.
FileBytes readRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes = maxModelFileBytes);
} // namespace galdris::detail
