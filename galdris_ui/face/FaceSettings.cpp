/*
 * Opens a JUCE properties file at an explicit path and passes ownership of the new object to the
 * caller. The same name constants fill the options and build the path.
 */
#include "galdris_ui/face/FaceSettings.h"

#include "platform/files/AppData.h"

namespace galdris_ui
{
std::unique_ptr<juce::PropertiesFile> openFaceSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = faceSettingsName;
    options.folderName = faceSettingsFolder;
    options.filenameSuffix = faceSettingsSuffix;
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off JUCE's save timer.
    options.millisecondsBeforeSaving = -1;
    options.ignoreCaseOfKeyNames = false;
    options.commonToAllUsers = false;

    // Given explicitly: JUCE's own Linux default would be ~/Tovrel, outside the data folder.
    const auto base = platform::roamingAppDataFolder();
    // An empty base stays an empty File and is not extended with folder and file names.
    const auto file = base == juce::File() ? juce::File()
                                           : base.getChildFile(faceSettingsFolder)
                                                 .getChildFile(juce::String(faceSettingsName) + "." + faceSettingsSuffix);
    return std::make_unique<juce::PropertiesFile>(file, options);
}
} // namespace galdris_ui
