#pragma once

#include "galdris/GaldrisProcessor.h"

#include <juce_core/juce_core.h>

namespace faceshot
{
// A capture library made up for pictures, in a temporary folder that goes with this object:
// two packs, single captures of several gear types, three cabinets, favourites and recent
// loads, all generated here. Made before the processor, whose library and presets it chooses.
class DemoLibrary
{
public:
    DemoLibrary();
    ~DemoLibrary();

    // Imports the generated files into the processor's library, marks the favourites and the
    // recent loads, then plays a pack's capture in slot 0 and a cabinet in slot 1. The
    // failures, one line each.
    juce::StringArray fill(galdris::GaldrisProcessor& processor) const;

    const juce::File& folder() const { return base; }

private:
    juce::File base;

    JUCE_DECLARE_NON_COPYABLE(DemoLibrary)
};
} // namespace faceshot
