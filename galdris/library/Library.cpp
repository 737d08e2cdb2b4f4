#include "galdris/library/Library.h"

#include "platform/AppData.h"

#include <cstdlib>

namespace galdris
{
std::filesystem::path pathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

Library::Library(const std::string& folderUtf8) : folderPath(pathFromUtf8(folderUtf8)) {}

std::filesystem::path Library::defaultFolder()
{
    if (const char* chosen = std::getenv("TOVREL_GALDRIS_LIBRARY"); chosen != nullptr && *chosen != '\0')
        return pathFromUtf8(chosen);

    // Without an application-data folder there is no library rather than one relative to
    // the working folder.
    const auto base = platform::roamingAppDataFolder();
    if (base == juce::File())
        return {};
    return pathFromUtf8(base.getFullPathName().toStdString()) / "Tovrel" / "Galdris" / "Captures";
}

bool isBareFileName(const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

std::filesystem::path Library::fileFor(const std::string& name) const
{
    // Without a folder there is no library, rather than one relative to the working folder.
    if (! isBareFileName(name) || folderPath.empty())
        return {};
    const auto joined = folderPath / pathFromUtf8(name);
    // A name the platform reads as rooted (a drive prefix) would leave the folder.
    if (joined.parent_path() != (folderPath / "").parent_path())
        return {};
    std::error_code error;
    const auto status = std::filesystem::status(joined, error);
    if (error || ! std::filesystem::is_regular_file(status))
        return {};
    return joined;
}
} // namespace galdris
