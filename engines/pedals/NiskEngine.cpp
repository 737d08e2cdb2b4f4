/*
 * Thickens a stereo signal by averaging two moving delay taps per channel and blending them with
 * the input. setControls sets the oscillator increments and the makeup target; process fills a
 * chunk of sines for both channels, advances the shared smoothers once per frame and hands the
 * sine values to processChannel, which reads the taps and then stores the input. Nothing is fed
 * back into the line. prepare must size the lines before any audio runs.
 */
#include "engines/pedals/NiskEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/MakeupGrid.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
float baseMs(float c) noexcept
{
    // With c between -1 and 1 the centre moves between 12.65 and 13.35 ms.
    return 13.0f + 0.35f * c;
}
} // namespace

void NiskEngine::setMakeupGrid(const float* slices) noexcept
{
    makeupGrid = slices;
}

float NiskEngine::voiceAMs(float c, float a, float depthValue) noexcept
{
    return a * 6.0f * depthValue + baseMs(c);
}

float NiskEngine::voiceBMs(float c, float b, float depthValue) noexcept
{
    // The drift is scaled by 1.25 as well: with c, b and depth all 1 this gives 1.25 * 13.35 + 6 =
    // 22.69 ms.
    return b * 6.0f * depthValue + 1.25f * baseMs(c);
}

void NiskEngine::setControls(float rateValue, float depthValue, float mixValue) noexcept
{
    rateKnob = std::clamp(rateValue, 0.0f, 1.0f);
    depth = std::clamp(depthValue, 0.0f, 1.0f);
    mix = std::clamp(mixValue, 0.0f, 1.0f);
    const float rate = static_cast<float>(sampleRate);
    // Voice A 0.05 to 4 Hz; voice B 3 % faster; the drift is fixed.
    const float voiceHz = 0.05f * std::pow(80.0f, rateKnob);
    for (ChannelState* state : {&left, &right})
    {
        state->voiceA.increment = voiceHz / rate;
        // The mismatch keeps the voices from moving in step: with voice A at 1 Hz they slip a full
        // cycle against each other about every 33 seconds.
        state->voiceB.increment = voiceHz * 1.03f / rate;
        state->drift.increment = 0.07f / rate;
    }
    gainTarget = makeupGainFromDb(lookupSliceStack9(makeupGrid, kGridSlices, rateKnob, mix, depth));
}

void NiskEngine::prepare(double rate, int)
{
    sampleRate = rate;
    depthK = smoothingCoefficient(0.025f, rate);
    mixK = depthK;
    gainK = depthK;
    // Room for the longest voice delay (22.69 ms) with a wide margin.
    const int lineSize = std::max(4, static_cast<int>(0.045 * rate) + 12);
    left.line.resize(lineSize);
    right.line.resize(lineSize);
    // Different start phases per channel widen the stereo image.
    left.voiceA.phase = 0.0f;
    left.voiceB.phase = 0.5f;
    left.drift.phase = 0.0f;
    right.voiceA.phase = 0.5f;
    right.voiceB.phase = 0.0f;
    right.drift.phase = 0.3f;
    // Runs after sampleRate is stored, because the increments are in cycles per sample.
    setControls(rateKnob, depth, mix);
    gainSmoothed = gainTarget;
    reset();
}

void NiskEngine::reset() noexcept
{
    // Oscillator phases and smoothed knobs are left alone, so only the stored audio is dropped.
    left.line.clear();
    right.line.clear();
}

float NiskEngine::processChannel(ChannelState& s, float x, float c, float a, float b) noexcept
{
    const float rate = static_cast<float>(sampleRate);
    // Both taps are read before x is written, so the current input can reach them only in later
    // frames.
    const float tapA = s.line.read(voiceAMs(c, a, depthSmoothed) * 0.001f * rate);
    const float tapB = s.line.read(voiceBMs(c, b, depthSmoothed) * 0.001f * rate);
    const float wet = (tapA + tapB) * 0.5f;
    const float y = (wet - x) * mixSmoothed + x;
    s.line.write(x);
    return y * gainSmoothed;
}

void NiskEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                         int numSamples) noexcept
{
    // Drift, voice A and voice B of each channel.
    float sines[6][kChunkFrames];
    for (int start = 0; start < numSamples; start += kChunkFrames)
    {
        const int n = std::min(kChunkFrames, numSamples - start);
        ChannelState* channels[] = {&left, &right};
        for (int c = 0; c < 2; ++c)
        {
            // Rows 0 to 2 belong to the left channel and rows 3 to 5 to the right.
            fillSines(sines[3 * c], channels[c]->drift.phase, channels[c]->drift.increment, n);
            fillSines(sines[3 * c + 1], channels[c]->voiceA.phase, channels[c]->voiceA.increment, n);
            fillSines(sines[3 * c + 2], channels[c]->voiceB.phase, channels[c]->voiceB.increment, n);
        }
        for (int i = 0; i < n; ++i)
        {
            smoothToward(depthSmoothed, depth, depthK);
            smoothToward(mixSmoothed, mix, mixK);
            smoothToward(gainSmoothed, gainTarget, gainK);
            outL[start + i] = processChannel(left, inL[start + i], sines[0][i], sines[1][i], sines[2][i]);
            outR[start + i] = processChannel(right, inR[start + i], sines[3][i], sines[4][i], sines[5][i]);
        }
    }
}
} // namespace quorvane
