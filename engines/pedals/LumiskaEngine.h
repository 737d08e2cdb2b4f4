#pragma once

#include "engines/kit/MakeupGridData.h"

namespace quorvane
{
// The phaser: four first-order allpass stages per channel swept together by a skewed sine on
// an exponential scale, a fixed feedback of 0.6, the half-and-half sum of input and stages as
// the wet signal, a MIX cross-fade and a makeup gain from the Lumiska grid.
class LumiskaEngine
{
public:
    struct Stage
    {
        float coefficient;
        float state;
    };

    struct ChannelState
    {
        Stage stages[4];
        float phase;
        float increment;
        float feedback;
    };

    // Makeup-gain stack: slices by RATE, each 9 x 9 with column MIX and row DEPTH.
    static constexpr int kGridSlices = 5;
    static constexpr int kGridSide = 9;

    void prepare(double sampleRate, int blockSize) noexcept;
    void reset() noexcept;
    void setControls(float rateKnob, float depth, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Replaces the makeup-gain stack (kGridSlices slices); the grid generator measures the
    // engine through an all-zero stack. Takes effect at the next setControls.
    void setMakeupGrid(const float* slices) noexcept;

    // The allpass corner in Hz for an oscillator value s at a (smoothed) depth.
    static float sweepHz(float s, float depth) noexcept;

    float getGainTarget() const noexcept { return gainTarget; }
    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    // a: the allpass coefficient of this frame; mixValue and gain: the smoothed MIX and makeup.
    static float processChannel(ChannelState& state, float x, float a, float mixValue, float gain) noexcept;

    double sampleRate = 48000.0;
    float rateKnob = 0.35f;
    float depth = 0.85f;
    float mix = 0.95f;
    float gainTarget = 1.0f;
    float depthSmoothed = 0.0f;
    float depthK = 1.0f;
    float mixSmoothed = 0.0f;
    float mixK = 1.0f;
    float gainSmoothed = 0.0f;
    float gainK = 1.0f;
    ChannelState left{};
    ChannelState right{};
    const float* makeupGrid = kLumiskaMakeupGrid;
};
} // namespace quorvane
