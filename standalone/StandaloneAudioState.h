#pragma once

#include <juce_core/juce_core.h>

// Which audio device the standalone program plays through, for the board editor. In the plug-in
// there is no standalone holder and the state is {false, "", ""}.
struct StandaloneAudioState
{
    bool isStandalone = false;
    juce::String deviceTypeName;
    juce::String inputDeviceName;
};

// Message thread.
StandaloneAudioState currentStandaloneAudioState();
