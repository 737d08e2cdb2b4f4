#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// One model file of a tone.
struct Model
{
    int id = 0;
    juce::String name;
    juce::String modelUrl;
    juce::var raw;
};

Model readModel(const juce::var& object);
} // namespace t3k::ui
