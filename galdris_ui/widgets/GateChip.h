#pragma once

#include "galdris_ui/look/Accent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace galdris_ui
{
// The noise gate's three-segment chip (OFF, SOFT, TIGHT), bound to the "gate" parameter: a click
// chooses a segment in one gesture, and the chip follows the parameter however it changes.
class GateChip : public juce::Component
{
public:
    explicit GateChip(juce::RangedAudioParameter& gate);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    Accent accent = paletteAccent();

private:
    void showValue(float value);

    juce::ParameterAttachment attachment;

public:
    int choice = 1;     // the shown position: 0 OFF, 1 SOFT, 2 TIGHT
    bool active = true; // the face clears it while no capture is loaded
};
} // namespace galdris_ui
