#pragma once

#include "standalone/TovrelStandaloneAudioGuard.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <vector>

namespace juce
{
// The standalone program's holder: owns the board processor, the audio device manager and the
// processor player. Ours rather than JUCE's because the audio guard must exist, and test device
// types must be added, before the first device opens, and JUCE's holder opens one inside its
// constructor.
class StandalonePluginHolder : private AudioIODeviceCallback, private Value::Listener
{
public:
    // Runs on the fresh device manager before the guard starts and before any device opens.
    using DeviceManagerHook = std::function<void(AudioDeviceManager&)>;

    explicit StandalonePluginHolder(PropertySet* settingsToUse, bool takeOwnershipOfSettings = true,
                                    const String& preferredDefaultDeviceName = {},
                                    const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                    DeviceManagerHook beforeDeviceSetup = {});
    ~StandalonePluginHolder() override;

    // The live holder, or null (always null in the plug-in). Message thread.
    static StandalonePluginHolder* activeInstance;

    void startAudioGuard();

    void createPlugin();
    void deletePlugin();
    void startPlaying();
    void stopPlaying();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    Value& getMuteInputValue() { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const { return processorHasPotentialFeedbackLoop; }

    void showAudioSettingsDialog();
    void askUserToSaveState();
    void askUserToLoadState();
    void savePluginState();
    void reloadPluginState();
    void saveAudioDeviceState();

    OptionalScopedPointer<PropertySet> settings;
    std::unique_ptr<AudioProcessor> processor;
    AudioDeviceManager deviceManager;
    AudioProcessorPlayer player;
    std::unique_ptr<TovrelStandaloneAudioGuard> audioGuard;

private:
    void init(bool enableAudioInput, const String& preferredDefaultDeviceName);
    void reloadAudioDeviceState(bool enableAudioInput, const String& preferredDefaultDeviceName);
    File lastStateFolder() const;

    void valueChanged(Value& value) override;
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(AudioIODevice* device) override;
    void audioDeviceStopped() override;

    std::unique_ptr<AudioDeviceManager::AudioDeviceSetup> preferredSetup;
    DeviceManagerHook deviceManagerHook;
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    Value shouldMuteInput;

    // Sized when the device starts: some drivers deliver blocks longer than the size they report,
    // and the processor was prepared for the reported size, so long blocks go through in pieces.
    AudioBuffer<float> silentInput;
    std::vector<const float*> pieceInputs;
    std::vector<float*> pieceOutputs;
    int largestPiece = 0;

    std::unique_ptr<FileChooser> stateFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginHolder)
};
} // namespace juce
