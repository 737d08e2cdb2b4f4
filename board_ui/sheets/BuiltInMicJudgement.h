#pragma once

#include "standalone/StandaloneAudioState.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace board
{
// Whether the board plays through a built-in microphone: the test flags win, then only a
// standalone program with an input named and a device type other than ASIO asks the probe.
struct MicFakes
{
    bool builtIn = false;    // QUORVANE_BOARD_FAKE_BUILTIN_MIC "1"
    bool notBuiltIn = false; // QUORVANE_BOARD_FAKE_BUILTIN_MIC "0"
};

using MicProbe = std::function<bool(const juce::String& inputDeviceName)>;

bool judgeBuiltInMic(const MicFakes& fakes, const StandaloneAudioState& state, const MicProbe& probe);
} // namespace board
