/*
 * Splits the signal at 700 Hz and moves the level of the two bands with a shaped sine, the high
 * band a quarter cycle ahead of the low one. setControls stores targets and the oscillator step;
 * process glides depth and wave toward them per frame, turns them into band gains through gainsAt,
 * and processChannel applies those. prepare has to come first, since the step and the coefficients
 * depend on the sample rate.
 */
#include "engines/FremolaEngine.h"

#include "engines/EngineKit.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
constexpr float kSplitHz = 700.0f;
} // namespace

// Dividing by norm, which is tanh(k), makes the shaped sine reach exactly -1 and 1 at any k, so
// the gain runs from 1 down to 1 - 2 * half. With half at 0.5 the trough is silent.
float FremolaEngine::bandGain(float phase, float k, float norm, float half) noexcept
{
    return 1.0f - (1.0f - std::tanh(k * std::sin(kTwoPi * phase)) / norm) * half;
}

float FremolaEngine::setControls(float rateValue, float depthValue, float waveValue) noexcept
{
    rateKnob = std::clamp(rateValue, 0.0f, 1.0f);
    depth = std::clamp(depthValue, 0.0f, 1.0f);
    wave = std::clamp(waveValue, 0.0f, 1.0f);
    // 0.5 Hz at knob 0, 12 Hz at knob 1.
    const float hz = 0.5f * std::pow(24.0f, rateKnob);
    const float increment = hz / static_cast<float>(sampleRate);
    left.increment = increment;
    right.increment = increment;
    return hz;
}

void FremolaEngine::prepare(double rate, int)
{
    sampleRate = rate;
    depthK = smoothingCoefficient(0.02f, rate);
    waveK = smoothingCoefficient(0.03f, rate);
    for (ChannelState* state : {&left, &right})
    {
        state->lowPassK = onePoleLowPassCoefficient(kSplitHz, rate);
        state->phase = 0.0f;
    }
    setControls(rateKnob, depth, wave);
    reset();
}

// Clears the filters only; the phases and the smoothed controls carry on from where they were.
void FremolaEngine::reset() noexcept
{
    left.lowPass = 0.0f;
    right.lowPass = 0.0f;
}

FremolaEngine::BandGains FremolaEngine::gainsAt(float p, float k, float norm, float half) noexcept
{
    // The high band runs a quarter cycle ahead of the low band.
    float q = p + 0.25f;
    if (q >= 1.0f)
        q -= 1.0f;
    return {bandGain(p, k, norm, half), bandGain(q, k, norm, half)};
}

float FremolaEngine::processChannel(ChannelState& s, float x, BandGains gains) noexcept
{
    advancePhase(s.phase, s.increment);
    s.lowPass += (x - s.lowPass) * s.lowPassK;
    // The bands are complementary: with both gains at 1 they add up to x again.
    const float high = x - s.lowPass;
    return gains.high * high + gains.low * s.lowPass;
}

void FremolaEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                            int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        smoothToward(depthSmoothed, depth, depthK);
        smoothToward(waveSmoothed, wave, waveK);
        const float k = 9.0f * waveSmoothed + 1.0f;
        // k only moves while WAVE glides; tanh(k) is kept until it does.
        if (k != normK)
        {
            normK = k;
            norm = std::tanh(k);
        }
        const float half = 0.5f * depthSmoothed;
        // The channels run in phase, so one set of gains (the same values) serves both.
        const BandGains leftGains = gainsAt(left.phase, k, norm, half);
        const BandGains rightGains =
            right.phase == left.phase ? leftGains : gainsAt(right.phase, k, norm, half);
        // Both sets of gains are taken before this call, because it advances left.phase and the
        // comparison with right.phase would then fail.
        outL[i] = processChannel(left, inL[i], leftGains);
        outR[i] = processChannel(right, inR[i], rightGains);
    }
}
} // namespace quorvane
