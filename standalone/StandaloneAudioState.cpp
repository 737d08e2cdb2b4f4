#include "standalone/StandaloneAudioState.h"

#include "standalone/StandalonePluginHolder.h"

StandaloneAudioState currentStandaloneAudioState()
{
    auto* holder = juce::StandalonePluginHolder::activeInstance;
    if (holder == nullptr)
        return {};

    StandaloneAudioState state;
    state.isStandalone = true;
    auto& manager = holder->deviceManager;
    if (auto* type = manager.getCurrentDeviceTypeObject())
        state.deviceTypeName = type->getTypeName();

    // With every input switched off the input device is not in use, whatever its name.
    const auto setup = manager.getAudioDeviceSetup();
    if (setup.useDefaultInputChannels || ! setup.inputChannels.isZero())
        state.inputDeviceName = setup.inputDeviceName;
    return state;
}
