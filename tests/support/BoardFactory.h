#pragma once

#include "board/BoardProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace quorvane_test
{
// A board made the way a wrapper makes it: the wrapper type is set for the next processor,
// then the plug-in factory function is called.
inline std::unique_ptr<BoardProcessor> makeBoard(juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return std::unique_ptr<BoardProcessor>(dynamic_cast<BoardProcessor*>(created.release()));
}

inline std::unique_ptr<BoardProcessor> makeStandaloneBoard()
{
    return makeBoard(juce::AudioProcessor::wrapperType_Standalone);
}

inline std::unique_ptr<BoardProcessor> makePluginBoard()
{
    return makeBoard(juce::AudioProcessor::wrapperType_VST3);
}
} // namespace quorvane_test
