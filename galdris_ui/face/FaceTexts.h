#pragma once

#include <juce_core/juce_core.h>

namespace galdris_ui
{
// The readout the face paints under a knob bound to the parameter `id`, for its value v (0 to 1):
// "input" and "output" in dB from -12 to +12, "spread" as a width, "mix" as a whole number.
juce::String knobReadout(const juce::String& id, float v);

// The face's small version text ("v1.2.13" unless TOVREL_FACE_VERSION_TEXT names another);
// empty while TOVREL_FACE_VERSION_HIDE starts with "1". Reads the environment on every call.
juce::String versionLabelText();
} // namespace galdris_ui
