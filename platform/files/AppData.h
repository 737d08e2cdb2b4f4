#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// The user's roaming application-data folder: the base of every file the system keeps.
// Here it is JUCE's user application-data folder (~/.config on Linux). When that base is
// empty or not absolute the result is an empty File, meaning "no persistence": nothing is
// ever written to a root-level or relative path.
juce::File roamingAppDataFolder();

// True when roamingAppDataFolder() gives a usable base.
bool hasPersistence();
} // namespace platform
