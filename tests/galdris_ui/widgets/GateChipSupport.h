/*
 * Joins a real processor, a chip on its gate parameter and a gesture counter, so tests can press
 * the chip and read back both sides.
 */
#pragma once

#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/widgets/GateChip.h"

#include <atomic>

namespace galdris_ui_test
{
// Counts the processor's gesture ends, as a host sees them.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }

    // Atomic because a listener is called on whichever thread makes the change.
    std::atomic<int> begins { 0 }, ends { 0 };
};

// The pedal with a 300-wide chip on its "gate".
struct ChipRig
{
    ChipRig() : chip(gate())
    {
        chip.setBounds(0, 0, 300, 24);
        processor.addListener(&gestures);
    }
    ~ChipRig() { processor.removeListener(&gestures); }

    juce::RangedAudioParameter& gate() { return *processor.parameters.getParameter("gate"); }
    float gateValue() { return gate().convertFrom0to1(gate().getValue()); }

    // Declared before the chip, whose constructor takes this processor's parameter; destruction
    // runs in reverse, so the parameter outlives the chip.
    galdris::GaldrisProcessor processor;
    GestureCounter gestures;
    galdris_ui::GateChip chip;
};
} // namespace galdris_ui_test
