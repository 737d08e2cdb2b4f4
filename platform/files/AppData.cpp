#include "platform/files/AppData.h"

namespace platform
{
juce::File roamingAppDataFolder()
{
    // "~" is resolved from HOME; an unset, empty or relative HOME must not become "/.config"
    // or a path relative to the working folder.
    const auto home = juce::SystemStats::getEnvironmentVariable("HOME", {});
    if (home.isEmpty() || ! juce::File::isAbsolutePath(home) || home == "/")
        return {};

    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
    const auto path = base.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path) || base.getParentDirectory() == base)
        return {};
    return base;
}

bool hasPersistence() { return roamingAppDataFolder() != juce::File(); }
} // namespace platform
