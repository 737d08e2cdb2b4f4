#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace galdris_ui
{
// The face's own settings file and its one key.
inline constexpr const char* faceSettingsName = "Galdris Face";
inline constexpr const char* faceSettingsFolder = "Tovrel";
inline constexpr const char* faceSettingsSuffix = "settings";
inline constexpr const char* rippleStillKey = "rippleStill"; // 1: no ripples start on the badge

// A new properties file "Tovrel/Galdris Face.settings" (XML) under the roaming application-data
// folder. It never saves by itself: the owner saves and closes it. Without a usable data folder
// it has no path, reads as empty and writes nothing. Message thread.
std::unique_ptr<juce::PropertiesFile> openFaceSettings();
} // namespace galdris_ui
