#include "standalone/StandaloneFilterApp.h"

#include <cstdio>

namespace juce
{
StandaloneFilterApp::StandaloneFilterApp()
{
    PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    appProperties.setStorageParameters(options);
}

const String StandaloneFilterApp::getApplicationName() { return CharPointer_UTF8(JucePlugin_Name); }

const String StandaloneFilterApp::getApplicationVersion() { return JucePlugin_VersionString; }

void StandaloneFilterApp::initialise(const String&)
{
    // Without a display JUCE has no screen to put the window on and would crash making it.
    if (Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf(stderr, "%s\n", noDisplayMessage);
        setApplicationReturnValue(1);
        quit();
        return;
    }

    mainWindow = std::make_unique<StandaloneFilterWindow>(
        getApplicationName(), LookAndFeel::getDefaultLookAndFeel().findColour(ResizableWindow::backgroundColourId),
        appProperties.getUserSettings(), false);
    mainWindow->setVisible(true);
}

void StandaloneFilterApp::shutdown()
{
    // Also when the program is stopped from outside (Ctrl-C), the board comes back as it was left.
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // A dialog still open gets a moment to close before the program goes.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay(100, [] {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}
} // namespace juce

// The standalone wrapper asks for the application through this (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new juce::StandaloneFilterApp(); }
