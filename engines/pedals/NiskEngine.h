#pragma once

#include "engines/kit/DelayLine.h"
#include "engines/kit/MakeupGridData.h"

namespace quorvane
{
// The chorus: per channel one delay line read by two voices (around 13 ms and 16.25 ms, each
// on its own sine, B 3 % faster), both centres drifting on a 0.07 Hz sine. The voices are
// averaged, cross-faded with the dry signal by MIX and raised by the Nisk grid's makeup gain.
class NiskEngine
{
public:
    struct Oscillator
    {
        float phase = 0.0f;
        float increment = 0.0f;
    };

    struct ChannelState
    {
        DelayLine line;
        Oscillator voiceA;
        Oscillator voiceB;
        Oscillator drift;
    };

    // Makeup-gain stack: slices by RATE, each 9 x 9 with column MIX and row DEPTH.
    static constexpr int kGridSlices = 9;
    static constexpr int kGridSide = 9;

    void prepare(double sampleRate, int blockSize);
    void reset() noexcept;
    void setControls(float rateKnob, float depth, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Replaces the makeup-gain stack (kGridSlices slices); the grid generator measures the
    // engine through an all-zero stack. Takes effect at the next setControls.
    void setMakeupGrid(const float* slices) noexcept;

    // Voice delays in milliseconds for the drift value c, the voice's sine value and depth.
    static float voiceAMs(float c, float a, float depth) noexcept;
    static float voiceBMs(float c, float b, float depth) noexcept;

    float getGainTarget() const noexcept { return gainTarget; }
    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    // c, a, b: the channel's drift, voice A and voice B oscillator values for this frame.
    float processChannel(ChannelState& state, float x, float c, float a, float b) noexcept;

    double sampleRate = 48000.0;
    float rateKnob = 0.35f;
    float depth = 0.5f;
    float mix = 0.5f;
    float gainTarget = 1.0f;
    float depthSmoothed = 0.0f;
    float depthK = 1.0f;
    float mixSmoothed = 0.0f;
    float mixK = 1.0f;
    float gainSmoothed = 0.0f;
    float gainK = 1.0f;
    ChannelState left;
    ChannelState right;
    const float* makeupGrid = kNiskMakeupGrid;
};
} // namespace quorvane
