#pragma once

#include <filesystem>

namespace galdris
{
// Renames a file within one file system unless something, even a dangling link, is already at
// the target; a name taken meanwhile is never overwritten. Whether the file is at the target.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
} // namespace galdris
