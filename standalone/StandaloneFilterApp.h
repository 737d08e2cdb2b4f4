#pragma once

#include "standalone/StandaloneFilterWindow.h"

namespace juce
{
// The standalone program's application: one board window, its settings in
// "~/.config/Quorvane.settings", and a plain exit when no display can be opened.
class StandaloneFilterApp : public JUCEApplication
{
public:
    // Printed, and the program exits 1, when there is no display to open the window on.
    static constexpr const char* noDisplayMessage =
        "Quorvane needs a display to open its window, and none could be opened (check DISPLAY).";

    StandaloneFilterApp();

    const String getApplicationName() override;
    const String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const String&) override {}

    void initialise(const String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    ApplicationProperties appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
};
} // namespace juce
