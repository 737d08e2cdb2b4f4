#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// Whether an audio input, named as JUCE's ALSA device list names it ("<card>, <device>"), is a
// laptop's built-in microphone. The card whose name equals the part before the first ", " is
// looked up in ALSA's card files: it is built in when it is not a USB card and either one of its
// codecs lists a fixed internal microphone pin or the device part names a "DMIC". Anything else,
// an unreadable tree included, is not built in. Message thread; reads a few small files.
bool isBuiltInMicrophone(const juce::String& inputDeviceName);

// The same judgement over another copy of the card files (tests give a made-up tree).
bool isBuiltInMicrophone(const juce::String& inputDeviceName, const juce::File& soundCardRoot);

// Where ALSA describes its sound cards.
juce::File defaultSoundCardRoot();
} // namespace platform
