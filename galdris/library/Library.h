#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace galdris
{
// Where a library file came from; empty for a file the user imported.
struct SourceInfo
{
    std::string service;   // "tone3000" for the TONE3000 catalogue
    std::int64_t toneId = 0;
    std::int64_t modelId = 0;
    std::string toneTitle;
    std::string creator;
    std::string creatorName;
    std::string gear;
    std::string format;
    std::string license;
    std::string url;
    std::string image;

    bool operator==(const SourceInfo&) const = default;
};

// The handle of the capture library folder. It holds nothing but the folder's path; every
// operation reads or writes the folder on the spot. Copying it copies the path.
class Library
{
public:
    Library() = default;
    // The folder's path as UTF-8 text.
    explicit Library(const std::string& folderUtf8);

    // TOVREL_GALDRIS_LIBRARY when set and not empty, else "Tovrel/Galdris/Captures" in the
    // user's roaming application-data folder; empty when there is no such folder.
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const { return folderPath; }

    // The full path of the library file of that name (UTF-8), or an empty path when the
    // name is not a bare file name or no regular file of that name lies in the folder.
    std::filesystem::path fileFor(const std::string& name) const;

private:
    std::filesystem::path folderPath;
};

// Whether a name can be a library file name: not empty, not "." or "..", and without '/'
// or '\\' on every platform.
bool isBareFileName(const std::string& name);

// UTF-8 text to a path and back, whatever the platform's narrow encoding.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string utf8FromPath(const std::filesystem::path& path);
} // namespace galdris
