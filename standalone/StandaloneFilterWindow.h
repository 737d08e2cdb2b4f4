#pragma once

#include "standalone/StandalonePluginHolder.h"

namespace juce
{
// The standalone program's window: the board editor under a title bar with the options menu
// (audio settings, saving and loading a state, reset), and a strip that says when the input is
// muted against feedback. The first window is sized to fit the screen's user area.
class StandaloneFilterWindow : public DocumentWindow, private Button::Listener
{
public:
    StandaloneFilterWindow(const String& title, Colour backgroundColour, PropertySet* settingsToUse,
                           bool takeOwnershipOfSettings);
    ~StandaloneFilterWindow() override;

    AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    void resetToDefaultState();
    void closeButtonPressed() override;
    void resized() override;

    // The editor size that fits `userArea` under a title bar and a strip of the given heights,
    // at the editor's 1.6:1 shape, never larger than `preferred` nor smaller than `minimum`.
    static Rectangle<int> fittedEditorSize(Rectangle<int> userArea, int decorationHeight, Rectangle<int> preferred,
                                           Rectangle<int> minimum);

    std::unique_ptr<StandalonePluginHolder> pluginHolder;

private:
    class MainContent;
    struct EditorConstrainer;

    void buttonClicked(Button*) override;
    void handleMenuResult(int result);
    void updateContent();
    void fitFirstWindowToScreen();

    TextButton optionsButton { "Options" };
    std::unique_ptr<EditorConstrainer> constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneFilterWindow)
};
} // namespace juce
