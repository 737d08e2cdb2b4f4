#include "engines/pedals/FremolaEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
constexpr float kSplitHz = 700.0f;

// Inline, so the loop over a chunk's frames compiles to vector code.
inline float gainOfBand(float phase, float k, float norm, float half) noexcept
{
    return 1.0f - (1.0f - math::tanh(k * math::sin(kTwoPi * phase)) / norm) * half;
}

// The high band runs a quarter cycle ahead of the low band.
inline float quarterAhead(float phase) noexcept
{
    const float ahead = phase + 0.25f;
    return ahead >= 1.0f ? ahead - 1.0f : ahead;
}
} // namespace

float FremolaEngine::bandGain(float phase, float k, float norm, float half) noexcept
{
    return gainOfBand(phase, k, norm, half);
}

float FremolaEngine::setControls(float rateValue, float depthValue, float waveValue) noexcept
{
    rateKnob = std::clamp(rateValue, 0.0f, 1.0f);
    depth = std::clamp(depthValue, 0.0f, 1.0f);
    wave = std::clamp(waveValue, 0.0f, 1.0f);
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

void FremolaEngine::reset() noexcept
{
    left.lowPass = 0.0f;
    right.lowPass = 0.0f;
}

FremolaEngine::BandGains FremolaEngine::gainsAt(float p, float k, float norm, float half) noexcept
{
    return {bandGain(p, k, norm, half), bandGain(quarterAhead(p), k, norm, half)};
}

float FremolaEngine::processChannel(ChannelState& s, float x, BandGains gains) noexcept
{
    s.lowPass += (x - s.lowPass) * s.lowPassK;
    const float high = x - s.lowPass;
    return gains.high * high + gains.low * s.lowPass;
}

void FremolaEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                            int numSamples) noexcept
{
    // A chunk at a time: the smoothed knobs and the oscillator phases first, then the band
    // gains of every frame in one loop that compiles to vector code, then the signal path.
    float ks[kChunkFrames], norms[kChunkFrames], halves[kChunkFrames];
    float phasesL[kChunkFrames], phasesR[kChunkFrames];
    float lows[kChunkFrames], highs[kChunkFrames];
    for (int start = 0; start < numSamples; start += kChunkFrames)
    {
        const int n = std::min(kChunkFrames, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            smoothToward(depthSmoothed, depth, depthK);
            smoothToward(waveSmoothed, wave, waveK);
            const float k = 9.0f * waveSmoothed + 1.0f;
            // k only moves while WAVE glides; tanh(k) is kept until it does.
            if (k != normK)
            {
                normK = k;
                norm = math::tanh(k);
            }
            ks[i] = k;
            norms[i] = norm;
            halves[i] = 0.5f * depthSmoothed;
            phasesL[i] = left.phase;
            phasesR[i] = right.phase;
            advancePhase(left.phase, left.increment);
            advancePhase(right.phase, right.increment);
        }
        for (int i = 0; i < n; ++i)
            lows[i] = gainOfBand(phasesL[i], ks[i], norms[i], halves[i]);
        for (int i = 0; i < n; ++i)
            highs[i] = gainOfBand(quarterAhead(phasesL[i]), ks[i], norms[i], halves[i]);
        for (int i = 0; i < n; ++i)
        {
            const BandGains leftGains{lows[i], highs[i]};
            // The channels run in phase, so one set of gains (the same values) serves both.
            const BandGains rightGains = phasesR[i] == phasesL[i]
                                             ? leftGains
                                             : gainsAt(phasesR[i], ks[i], norms[i], halves[i]);
            outL[start + i] = processChannel(left, inL[start + i], leftGains);
            outR[start + i] = processChannel(right, inR[start + i], rightGains);
        }
    }
}
} // namespace quorvane
