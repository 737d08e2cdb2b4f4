/*
 * Sends the input through a chain of first-order all-pass stages whose corner is swept by a sine,
 * feeds the chain's output back, and blends the result with the dry signal. setControls sets the
 * targets and process glides depth, mix and gain toward them once per frame, before both channels
 * use them. The right oscillator starts a quarter cycle ahead of the left.
 */
#include "engines/LumiskaEngine.h"

#include "engines/EngineKit.h"
#include "engines/MakeupGrid.h"
#include "engines/MakeupGridData.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
constexpr float kFeedback = 0.6f;
}

// Only the pointer is stored, so the table must outlive its use, and gainTarget keeps its old
// value until setControls or prepare runs again.
void LumiskaEngine::setMakeupGrid(const float* slices) noexcept
{
    makeupGrid = slices;
}

// At full depth the corner sweeps from about 207 Hz (s = -1) to about 2412 Hz (s = 1).
float LumiskaEngine::sweepHz(float s, float depthValue) noexcept
{
    // 250 Hz * 8^0.5 = 707 Hz at the centre; the skewed sine spans 8^(+-0.59) around it.
    return 250.0f * std::pow(8.0f, (skewedSine(s) * depthValue + 1.0f) * 0.5f);
}

void LumiskaEngine::setControls(float rateValue, float depthValue, float mixValue) noexcept
{
    rateKnob = std::clamp(rateValue, 0.0f, 1.0f);
    depth = std::clamp(depthValue, 0.0f, 1.0f);
    mix = std::clamp(mixValue, 0.0f, 1.0f);
    // 0.1 to 5 Hz.
    const float increment = 0.1f * std::pow(50.0f, rateKnob) / static_cast<float>(sampleRate);
    left.increment = increment;
    right.increment = increment;
    gainTarget = makeupGainFromDb(lookupSliceStack9(makeupGrid, kGridSlices, rateKnob, mix, depth));
}

void LumiskaEngine::prepare(double rate, int) noexcept
{
    sampleRate = rate;
    depthK = smoothingCoefficient(0.025f, rate);
    mixK = depthK;
    gainK = depthK;
    left.phase = 0.0f;
    right.phase = 0.25f;
    setControls(rateKnob, depth, mix);
    // The gain starts at its target instead of gliding there; depth and mix continue from their
    // present smoothed values.
    gainSmoothed = gainTarget;
    reset();
}

void LumiskaEngine::reset() noexcept
{
    for (ChannelState* state : {&left, &right})
    {
        for (Stage& stage : state->stages)
            stage.state = 0.0f;
        state->feedback = 0.0f;
    }
}

float LumiskaEngine::processChannel(ChannelState& s, float x) noexcept
{
    const float sine = nextSine(s.phase, s.increment);
    const float cornerHz = sweepHz(sine, depthSmoothed);
    const float t = std::tan(0.5f * kTwoPi * cornerHz / static_cast<float>(sampleRate));
    // With this coefficient a stage shifts the phase by 90 degrees at cornerHz, while its level
    // stays the same at all frequencies.
    const float a = (1.0f - t) / (1.0f + t);

    float v = x + kFeedback * s.feedback;
    for (Stage& stage : s.stages)
    {
        stage.coefficient = a;
        const float y = stage.state - a * v;
        stage.state = v + a * y;
        v = y;
    }
    // Kept for the next sample, so the feedback loop has one sample of delay.
    s.feedback = v;

    // Equal parts of shifted and dry signal cancel where they are in opposite phase, so the
    // notches are deepest at full mix.
    const float wet = (v + x) * 0.5f;
    return ((wet - x) * mixSmoothed + x) * gainSmoothed;
}

void LumiskaEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                            int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        smoothToward(depthSmoothed, depth, depthK);
        smoothToward(mixSmoothed, mix, mixK);
        smoothToward(gainSmoothed, gainTarget, gainK);
        outL[i] = processChannel(left, inL[i]);
        outR[i] = processChannel(right, inR[i]);
    }
}
} // namespace quorvane
