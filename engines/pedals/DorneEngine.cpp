/*
 * Distorts each channel in three passes over chunks of up to 64 frames: filtering with a
 * level-dependent drive, clipping, then DC removal, tone filter and output gain. setControls
 * stores the knobs and sets the tone coefficient, process derives the drive and output goals from
 * them, and both channels share one smoothed gain sequence. prepare must run before audio, as it
 * sets the coefficients for the sample rate.
 */
#include "engines/pedals/DorneEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/EngineMath.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
// Output trim in dB at FUZZ 0, 0.1, ..., 1.
constexpr float kCompensationDb[11] = {16.52f, 12.59f, 8.91f,  5.64f,  2.92f, 0.83f,
                                       -0.68f, -1.67f, -2.27f, -2.61f, -2.80f};

// Output gain at LEVEL 0.7 before the table trim: the table is level-matched there.
constexpr float kLevelReferenceGain = 0.3020199f;

float clamp01(float x) noexcept
{
    return std::clamp(x, 0.0f, 1.0f);
}
} // namespace

// Interpolates linearly between table entries: knob 0.25 gives x = 2.5 and i = 2, so halfway from
// 8.91 to 5.64, 7.275 dB.
float DorneEngine::compensationDb(float fuzzKnob) noexcept
{
    const float x = 10.0f * clamp01(fuzzKnob);
    // Capped at 9 so that i + 1 stays inside the table; knob 1 then reads the last entry with a
    // fraction of 1.
    const int i = std::min(static_cast<int>(x), 9);
    return kCompensationDb[i] + (kCompensationDb[i + 1] - kCompensationDb[i]) * (x - static_cast<float>(i));
}

// Gain 2 at fuzz 0, rising exponentially to 240 at fuzz 1.
float DorneEngine::driveTarget() const noexcept
{
    return 2.0f * std::pow(120.0f, fuzz);
}

float DorneEngine::outputTarget() const noexcept
{
    // Cubed below, so level 0 is silent, 0.7 gives the reference gain and 1 gives about 2.9 times
    // that.
    const float levelRatio = level / 0.7f;
    return std::pow(10.0f, compensationDb(fuzz) * 0.05f) * kLevelReferenceGain * levelRatio
           * levelRatio * levelRatio;
}

void DorneEngine::setControls(float fuzzKnob, float toneKnob, float levelKnob) noexcept
{
    fuzz = clamp01(fuzzKnob);
    tone = clamp01(toneKnob);
    level = clamp01(levelKnob);
    // Tone corner 1200 to 5000 Hz.
    const float toneK = onePoleLowPassCoefficient(1200.0f + 3800.0f * tone, sampleRate);
    left.toneK = toneK;
    right.toneK = toneK;
}

void DorneEngine::prepare(double rate, int) noexcept
{
    sampleRate = rate;
    driveK = smoothingCoefficient(0.01f, rate);
    outputK = driveK;
    attackK = smoothingCoefficient(0.003f, rate);
    releaseK = smoothingCoefficient(0.09f, rate);
    for (ChannelState* state : {&left, &right})
    {
        state->dcPole = dcBlockerPole(18.0f, rate);
        state->secondDcPole = state->dcPole;
        state->lowPass100K = onePoleLowPassCoefficient(100.0f, rate);
    }
    // Needs the new sampleRate, since the tone coefficient is computed from it.
    setControls(fuzz, tone, level);
    clearSignalState();
}

void DorneEngine::reset() noexcept
{
    clearSignalState();
}

void DorneEngine::clearSignalState() noexcept
{
    for (ChannelState* state : {&left, &right})
    {
        state->previousInput = 0.0f;
        state->dcOut = 0.0f;
        state->previousShaped = 0.0f;
        state->secondDcOut = 0.0f;
        state->lowPass100 = 0.0f;
        state->toneLowPass = 0.0f;
        state->follower = 0.0f;
    }
    // The gains go back to their start values too, so after prepare or reset they glide to the
    // knob settings again.
    driveGain = kDriveStart;
    outputGain = kOutputStart;
}

void DorneEngine::processChannel(ChannelState& s, const float* in, float* out, const float* drives,
                                 const float* outputs, int n) const noexcept
{
    float u[kChunkFrames];
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        s.dcOut = s.dcPole * s.dcOut + (x - s.previousInput);
        s.previousInput = x;
        s.lowPass100 += (s.dcOut - s.lowPass100) * s.lowPass100K;
        // Subtracting the 100 Hz low-pass leaves the part above it, a high-pass.
        const float h = s.dcOut - s.lowPass100;

        const float magnitude = std::fabs(h);
        // Rises with a 3 ms time constant and falls with 90 ms. A louder signal lowers the drive
        // below: a follower of 0.5 divides it by 2.3.
        s.follower += (magnitude - s.follower) * (magnitude > s.follower ? attackK : releaseK);

        // The offset makes the clipping asymmetric; the second DC blocker takes it out again.
        u[i] = drives[i] / (1.0f + 2.6f * s.follower) * h + 0.15f;
    }
    float shaped[kChunkFrames];
    // This pass carries no state from frame to frame, which is why it is kept apart from the
    // recursive filters. The weights add up to 1, so the result stays within -1 to 1; the linear
    // part reaches its limit at u = 2 or -2.
    for (int i = 0; i < n; ++i)
        shaped[i] = 0.7f * math::tanh(u[i]) + 0.3f * std::clamp(0.5f * u[i], -1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        s.secondDcOut = s.secondDcPole * s.secondDcOut + (shaped[i] - s.previousShaped);
        s.previousShaped = shaped[i];
        s.toneLowPass += (s.secondDcOut - s.toneLowPass) * s.toneK;
        out[i] = s.toneLowPass * outputs[i] * 0.6f;
    }
}

void DorneEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                          int numSamples) noexcept
{
    // The goals depend only on the stored knobs, so once per call is enough.
    const float driveGoal = driveTarget();
    const float outputGoal = outputTarget();
    float drives[kChunkFrames], outputs[kChunkFrames];
    for (int start = 0; start < numSamples; start += kChunkFrames)
    {
        const int n = std::min(kChunkFrames, numSamples - start);
        // The gains are computed ahead, once per frame; smoothing inside processChannel would
        // advance them twice, once for each channel.
        for (int i = 0; i < n; ++i)
        {
            smoothToward(driveGain, driveGoal, driveK);
            smoothToward(outputGain, outputGoal, outputK);
            drives[i] = driveGain;
            outputs[i] = outputGain;
        }
        // The left chunk is written before the right one is read, so outL may be the same buffer
        // as inL but must not overlap inR.
        processChannel(left, inL + start, outL + start, drives, outputs, n);
        processChannel(right, inR + start, outR + start, drives, outputs, n);
    }
}
} // namespace quorvane
