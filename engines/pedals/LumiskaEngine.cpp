/*
 * Adds moving dips and peaks to a stereo signal by mixing it with a phase-shifted copy.
 * setControls turns the knobs into oscillator increments and a makeup target; process then works
 * in chunks, gliding depth, mix and gain, deriving one allpass coefficient per channel and frame,
 * and passing each sample through processChannel. Smoothed values are shared by both channels,
 * while phases, filter states and feedback are kept per channel. prepare has to come first, since
 * increments and smoothing depend on the sample rate.
 */
#include "engines/pedals/LumiskaEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/EngineMath.h"
#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
constexpr float kFeedback = 0.6f;

inline float sweep(float s, float depthValue) noexcept
{
    // 250 Hz * 8^0.5 = 707 Hz at the centre; the skewed sine spans 8^(+-0.59) around it.
    constexpr float kLn8 = 2.07944154f;
    return 250.0f * math::exp(kLn8 * ((skewedSine(s) * depthValue + 1.0f) * 0.5f));
}

// Inline, so the loop over a chunk's frames compiles to vector code.
inline float allpassCoefficient(float s, float depthValue, float rate) noexcept
{
    // At 48 kHz a 707 Hz corner gives t = 0.046 and a coefficient of about 0.91; a corner at a
    // quarter of the rate gives t = 1 and a coefficient of 0.
    const float t = math::tan(0.5f * kTwoPi * sweep(s, depthValue) / rate);
    return (1.0f - t) / (1.0f + t);
}
} // namespace

void LumiskaEngine::setMakeupGrid(const float* slices) noexcept
{
    // Only the pointer is kept, so the table must outlive its use by this engine.
    makeupGrid = slices;
}

float LumiskaEngine::sweepHz(float s, float depthValue) noexcept
{
    return sweep(s, depthValue);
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
    // A quarter cycle from the left channel, so the two sweeps peak at different times.
    right.phase = 0.25f;
    setControls(rateKnob, depth, mix);
    // The gain starts on its target, whereas depth and mix glide on from their last values.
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

float LumiskaEngine::processChannel(ChannelState& s, float x, float a, float mixValue, float gain) noexcept
{
    // Uses the last stage's output from the previous frame, which is what makes the loop
    // computable.
    float v = x + kFeedback * s.feedback;
    for (Stage& stage : s.stages)
    {
        stage.coefficient = a;
        // y needs the old state, so the state may be updated only afterwards; one stored value per
        // stage is enough.
        const float y = stage.state - a * v;
        stage.state = v + a * y;
        v = y;
    }
    s.feedback = v;

    const float wet = (v + x) * 0.5f;
    return ((wet - x) * mixValue + x) * gain;
}

void LumiskaEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                            int numSamples) noexcept
{
    // A chunk at a time: the smoothed knobs and oscillators first, then every frame's allpass
    // coefficients in one loop that compiles to vector code, then the signal path.
    float depths[kChunkFrames], mixes[kChunkFrames], gains[kChunkFrames];
    // These hold the oscillator sines first and are then overwritten in place by the coefficients.
    float coefficientsL[kChunkFrames], coefficientsR[kChunkFrames];
    for (int start = 0; start < numSamples; start += kChunkFrames)
    {
        const int n = std::min(kChunkFrames, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            smoothToward(depthSmoothed, depth, depthK);
            smoothToward(mixSmoothed, mix, mixK);
            smoothToward(gainSmoothed, gainTarget, gainK);
            depths[i] = depthSmoothed;
            mixes[i] = mixSmoothed;
            gains[i] = gainSmoothed;
        }
        fillSines(coefficientsL, left.phase, left.increment, n);
        fillSines(coefficientsR, right.phase, right.increment, n);
        const float rate = static_cast<float>(sampleRate);
        for (int i = 0; i < n; ++i)
            coefficientsL[i] = allpassCoefficient(coefficientsL[i], depths[i], rate);
        for (int i = 0; i < n; ++i)
            coefficientsR[i] = allpassCoefficient(coefficientsR[i], depths[i], rate);
        for (int i = 0; i < n; ++i)
        {
            outL[start + i] = processChannel(left, inL[start + i], coefficientsL[i], mixes[i], gains[i]);
            outR[start + i] = processChannel(right, inR[start + i], coefficientsR[i], mixes[i], gains[i]);
        }
    }
}
} // namespace quorvane
