#pragma once

#include <cstddef>
#include <filesystem>

namespace platform
{
// Moves a fully written temporary file over the target in one step: the temporary file is
// flushed to disk first, then renamed over the target, so a reader sees the old file or the
// new one, never neither and never a part. The temporary file must lie in the target's folder.
// False, with the target untouched, when the temporary file is not a regular file (a link
// is not followed) or cannot be flushed or moved.
bool replaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Writes all of data to fd, through short writes and interruptions; false on the first error,
// so a full disk or a failed write is never taken for a complete file.
bool writeAll(int fd, const char* data, std::size_t size);
} // namespace platform
