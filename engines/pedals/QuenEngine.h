#pragma once

#include "engines/kit/DelayLine.h"
#include "engines/kit/MakeupGridData.h"

namespace quorvane
{
// The delay: per channel one 0.9 s line read at a smoothed 40 to 800 ms with a slight 0.6 Hz
// wow, a feedback path low-passed at 3200 Hz, a MIX cross-fade and a makeup gain from the
// Quen grid. TIME glides over about 80 ms, bending the pitch of the repeats like tape.
class QuenEngine
{
public:
    struct ChannelState
    {
        DelayLine line;
        float feedbackLowPass = 0.0f;
        float feedbackLowPassK = 1.0f;
        float wowPhase = 0.0f;
        float wowIncrement = 0.0f;
    };

    // Makeup-gain stack: slices by TIME, each 17 x 17 with column MIX and row FEEDBACK.
    static constexpr int kGridSlices = 3;
    static constexpr int kGridSide = 17;

    void prepare(double sampleRate, int blockSize);
    void reset() noexcept;
    void setControls(float time, float feedback, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Replaces the makeup-gain stack (kGridSlices slices); the grid generator measures the
    // engine through an all-zero stack. Takes effect at the next setControls.
    void setMakeupGrid(const float* slices) noexcept;

    // The delay in samples that TIME asks for at this rate (40 to 800 ms).
    float delayTarget() const noexcept;

    float getGainTarget() const noexcept { return gainTarget; }
    float getDelaySmoothed() const noexcept { return delaySmoothed; }
    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    // wow: the channel's wow oscillator value for this frame.
    float processChannel(ChannelState& state, float x, float feedbackGain, float wow) noexcept;

    double sampleRate = 48000.0;
    float time = 0.35f;
    float feedback = 0.35f;
    float mix = 0.35f;
    float gainTarget = 1.0f;
    float delaySmoothed = 0.0f;
    float delayK = 1.0f;
    float feedbackSmoothed = 0.0f;
    float feedbackK = 1.0f;
    float mixSmoothed = 0.0f;
    float mixK = 1.0f;
    float gainSmoothed = 0.0f;
    float gainK = 1.0f;
    ChannelState left;
    ChannelState right;
    const float* makeupGrid = kQuenMakeupGrid;
};
} // namespace quorvane
