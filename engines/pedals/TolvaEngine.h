#pragma once

#include "engines/kit/DelayLine.h"
#include "engines/kit/MakeupGridData.h"

namespace quorvane
{
// The flanger: per channel one delay line read at 1 ms plus a skewed-sine sweep, a low-passed
// feedback path and an even mix of input and delayed signal, then a makeup gain from the
// Tolva grid. There is no mix knob.
class TolvaEngine
{
public:
    struct ChannelState
    {
        DelayLine line;
        float phase = 0.0f;
        float increment = 0.0f;
        float feedbackLowPass = 0.0f;
        float feedbackLowPassK = 1.0f;
    };

    // Makeup-gain stack: slices by RATE, each 17 x 17 with column FEEDBACK and row DEPTH.
    static constexpr int kGridSlices = 5;
    static constexpr int kGridSide = 17;

    void prepare(double sampleRate, int blockSize);
    void reset() noexcept;
    void setControls(float rateKnob, float depth, float feedback) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Replaces the makeup-gain stack (kGridSlices slices); the grid generator measures the
    // engine through an all-zero stack. Takes effect at the next setControls.
    void setMakeupGrid(const float* slices) noexcept;

    // The tap delay in milliseconds for an oscillator value s at a (smoothed) depth.
    static float delayMs(float s, float depth) noexcept;

    float getGainTarget() const noexcept { return gainTarget; }
    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    // sine: the channel's oscillator value for this frame.
    float processChannel(ChannelState& state, float x, float feedbackGain, float sine) noexcept;

    double sampleRate = 48000.0;
    float rateKnob = 0.3f;
    float depth = 0.6f;
    float feedback = 0.4f;
    float gainTarget = 1.0f;
    float depthSmoothed = 0.0f;
    float depthK = 1.0f;
    float feedbackSmoothed = 0.0f;
    float feedbackK = 1.0f;
    float gainSmoothed = 0.0f;
    float gainK = 1.0f;
    ChannelState left;
    ChannelState right;
    const float* makeupGrid = kTolvaMakeupGrid;
};
} // namespace quorvane
