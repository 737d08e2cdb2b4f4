#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace platform
{
// True for the wrappers that run inside a plug-in host (VST, VST3, AudioUnit, AudioUnitv3,
// AAX, LV2); false for the standalone program, Unity and an undefined wrapper.
inline bool isPluginHostWrapper(juce::AudioProcessor::WrapperType type)
{
    using W = juce::AudioProcessor::WrapperType;
    switch (type)
    {
        case W::wrapperType_VST:
        case W::wrapperType_VST3:
        case W::wrapperType_AudioUnit:
        case W::wrapperType_AudioUnitv3:
        case W::wrapperType_AAX:
        case W::wrapperType_LV2:
            return true;
        default:
            return false;
    }
}
} // namespace platform
