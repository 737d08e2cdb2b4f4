#pragma once

#include <string>

namespace galdris
{
// The outcome of bringing one file into the library: a plain value.
struct ImportResult
{
    bool ok = false;
    std::string name;  // on success, the file's name in the library folder
    std::string error; // on failure, the sentence for the user
};

// The sentences of importing files and unpacking capture packs.
namespace importMessage
{
inline constexpr const char* libraryUncreatable = "The capture library could not be created.";
inline constexpr const char* fileMissing = "That file is no longer where it was.";
inline constexpr const char* unreadable = "That file could not be read.";
inline constexpr const char* copyFailed = "The capture could not be copied into the library.";
inline constexpr const char* nothingImported = "Nothing was imported.";
inline constexpr const char* noCaptures = "There were no captures or cabinets in that zip.";
inline constexpr const char* packTooLarge = "That zip is too large to be a capture pack.";
inline constexpr const char* packUnreadable = "That zip could not be read.";
inline constexpr const char* packWriteFailed = "A file from that zip could not be written to disk.";
} // namespace importMessage
} // namespace galdris
