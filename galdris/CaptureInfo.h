#pragma once

#include "galdris/models/Model.h"

#include <juce_core/juce_core.h>

namespace galdris
{
// A snapshot of what the four slots play, for the face and the board's amp tile; it holds
// nothing of the processor. Slots: 0 amp, 1 cabinet, 2 second amp, 3 second cabinet.
struct CaptureInfo
{
    juce::String ampDisplayName;
    juce::String ampInfoLine;
    juce::String cabDisplayName;
    juce::String cabInfoLine;
    juce::String ampFileName; // empty while the slot plays a preview
    juce::String cabFileName;
    juce::String ampBDisplayName;
    juce::String ampBInfoLine;
    juce::String cabBDisplayName;
    juce::String cabBInfoLine;
    juce::String ampBFileName;
    juce::String cabBFileName;
    bool ampBLoaded = false;
    bool cabBLoaded = false;
    bool secondRig = false; // slot 2 holds a file: the second chain plays its own captures
    bool measured = false;
    bool ampHasCab = false; // the capture's gear type says it includes a cabinet
    bool ampBHasCab = false;
    int noticeSlot = 0;
    juce::String notice;
    bool ampLoaded = false;
    bool cabLoaded = false;
    bool ampResampled = false;
    bool preview[4] = {}; // per slot: plays a preview not kept in the library
    int changeCount = 0;

    // The fields of one slot (0 to 3; any other reads as slot 0).
    const juce::String& fileName(int slot) const;
    const juce::String& displayName(int slot) const;
};

// The embedded name, else the file name without its extension.
juce::String modelDisplayName(const ModelInfo& info);
// The format, the trained rate in kHz when known, and "  RESAMPLED" behind a rate converter.
juce::String modelInfoLine(const ModelInfo& info);
} // namespace galdris
