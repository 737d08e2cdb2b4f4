#pragma once

#include "engines/kit/DelayLine.h"
#include "engines/kit/MakeupGridData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane
{
// The reverb, a reduced Freeverb per channel: four parallel damped feedback combs, two series
// allpasses, then a short modulated delay blended into the tail. MIX follows the second mix
// law: the wet part reaches full by the middle of the knob, then the dry part falls along a
// quarter cosine while the wet part gains up to 30.3 % more.
class SelmEngine
{
public:
    // The combs' and allpasses' ring: they only ever take the sample at the write index and
    // store the next one there, so they skip DelayLine's out-of-line interpolated read
    // (read(0) gives the same sample) — half the reverb's cost.
    class Ring
    {
    public:
        void resize(int n);
        void clear() noexcept;
        int getSize() const noexcept { return size; }

        // The oldest sample, the one the next store replaces; 0 on an empty ring.
        float atWriteIndex() const noexcept { return size > 0 ? storage[static_cast<std::size_t>(writeIndex)] : 0.0f; }
        void store(float x) noexcept
        {
            if (size < 1)
                return;
            storage[static_cast<std::size_t>(writeIndex)] = x;
            if (++writeIndex >= size)
                writeIndex = 0;
        }

    private:
        std::vector<float> storage;
        std::int32_t writeIndex = 0;
        std::int32_t size = 0;
    };

    struct Comb
    {
        Ring line;
        float damping = 0.0f;
    };

    struct ChannelState
    {
        std::array<Comb, 4> combs;
        std::array<Ring, 2> allpasses;
        DelayLine modulated;
        float phase = 0.0f;
        float increment = 0.0f;
    };

    // Makeup-gain stack: slices by DECAY, each 17 x 17 with column min(1, 2 * MIX) (the wet
    // amount) and row TONE.
    static constexpr int kGridSlices = 17;
    static constexpr int kGridSide = 17;

    // Freeverb's lengths at 44.1 kHz; the right channel's are 23 samples longer.
    static constexpr std::array<int, 4> kCombLengths{1116, 1277, 1422, 1557};
    static constexpr std::array<int, 2> kAllpassLengths{556, 441};
    static constexpr int kStereoSpread = 23;

    void prepare(double sampleRate, int blockSize);
    void reset() noexcept;
    void setControls(float decay, float tone, float mix) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) noexcept;

    // Replaces the makeup-gain stack (kGridSlices slices); the grid generator measures the
    // engine through an all-zero stack. Takes effect at the next setControls.
    void setMakeupGrid(const float* slices) noexcept;

    // The second mix law, of the ramped MIX value (boost, dry) and of the smoothed one (wet).
    static float wetAmountOf(float mixValue) noexcept;
    static float wetBoostOf(float mixRampValue) noexcept;
    static float dryGainOf(float mixRampValue) noexcept;

    float getGainTarget() const noexcept { return gainTarget; }
    float getMixRamp() const noexcept { return mixRamp; }
    float getDryGain() const noexcept { return dryGain; }
    const ChannelState& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    // sine: the channel's oscillator value for this frame.
    float processChannel(ChannelState& state, float x, float feedback, float damp,
                         float wetScale, float sine) noexcept;
    void processFrame(float inL, float inR, float& outL, float& outR, float sineL,
                      float sineR) noexcept;
    void stepMixRamp() noexcept;

    double sampleRate = 48000.0;
    float decay = 0.5f;
    float mix = 0.15f;
    float tone = 0.5f;
    float gainTarget = 1.0f;
    float mixSmoothed = 0.0f;
    float mixK = 1.0f;
    float decaySmoothed = 0.0f;
    float decayK = 1.0f;
    float toneSmoothed = 0.0f;
    float toneK = 1.0f;
    float gainSmoothed = 0.0f;
    float gainK = 1.0f;
    float mixRamp = 0.0f;
    float mixRampTarget = 0.0f;
    float mixRampStep = 0.0f;
    std::int32_t mixRampCount = 0;
    std::int32_t mixRampLength = 1;
    bool mixRampStarted = false;
    float dryMixSeen = -1.0f;
    float dryGain = 1.0f;
    ChannelState left;
    ChannelState right;
    const float* makeupGrid = kSelmMakeupGrid;
};
} // namespace quorvane
