/*
 * Distorts a stereo signal with a tanh curve whose drive rises with playing level. setControls
 * only stores clamped knobs; process calls updateControls once per frame to glide the shared gains
 * and filter settings, then processChannel filters, clips and tone-shapes each side using its own
 * state. Costly targets are cached and recomputed only when their knob moves. prepare fills those
 * caches and sets the smoothers to their targets, so it must run before audio.
 */
#include "engines/pedals/RavoltEngine.h"

#include "engines/kit/EngineKit.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
constexpr float kCompensationTableDb[11] = {4.96f, 3.49f, 2.16f, 0.99f, 0.00f, -0.82f,
                                            -1.51f, -2.03f, -2.39f, -2.58f, -2.62f};
// The asymmetry of the clipping; the second DC blocker takes it out again.
constexpr float kClipOffset = 0.11f;
// Below this step between clipper inputs the divided difference would divide by too little.
constexpr float kMinClipStep = 0.0001f;
// Share of the highs that bypasses the tone low-pass.
constexpr float kToneHighShare = 0.16f;

float clamp01(float x) noexcept { return std::clamp(x, 0.0f, 1.0f); }

float compensationGain(float drive) noexcept
{
    return std::pow(10.0f, RavoltEngine::compensationDb(drive) * 0.05f);
}

float driveTarget(float drive) noexcept { return 1.2f * std::pow(40.0f, drive); }
float highPassTarget(float drive) noexcept { return 70.0f + 110.0f * drive; }

float outputTarget(float level) noexcept
{
    const float relative = level / 0.7f;
    // A cubic taper: level 0 is silent, 0.7 gives 0.318 and 1 gives about 0.927.
    return 0.31785318f * (relative * relative * relative);
}
} // namespace

float RavoltEngine::compensationDb(float drive) noexcept
{
    const float x = 10.0f * drive;
    // Stopping at 9 keeps i + 1 inside the table: drive 1 gives x = 10, i = 9 and a fraction of 1,
    // hence the last entry. Drive 0.55 lands halfway between -0.82 and -1.51, about -1.165 dB.
    const int i = std::clamp(static_cast<int>(x), 0, 9);
    const float a = kCompensationTableDb[i];
    return a + (kCompensationTableDb[i + 1] - a) * (x - static_cast<float>(i));
}

float RavoltEngine::clipperAntiderivative(float u) noexcept
{
    const float magnitude = std::fabs(u);
    // Equals ln(cosh(u)), the integral of tanh, written so that a large u cannot overflow cosh; at
    // u = 0 it is 0.
    return magnitude + std::log((std::exp(-2.0f * magnitude) + 1.0f) * 0.5f);
}

float RavoltEngine::toneTarget() const noexcept
{
    return onePoleLowPassCoefficient(1500.0f + 4500.0f * tone, sampleRate);
}

void RavoltEngine::prepare(double newSampleRate, int) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    smoothK = smoothingCoefficient(0.008f, sampleRate);
    dcPole = dcBlockerPole(18.0f, sampleRate);
    attackK = smoothingCoefficient(0.005f, sampleRate);
    releaseK = smoothingCoefficient(0.14f, sampleRate);

    setControls(drive, tone, level);
    driveGain = driveTarget(drive);
    highPassHz = highPassTarget(drive);
    outputLevel = outputTarget(level);
    compDrive = drive;
    compGain = compensationGain(drive);
    driveGoal = driveGain;
    levelComp = compGain / (0.9f * drive + 0.7f);
    toneSeen = tone;
    // Recomputed here because it depends on the sample rate; updateControls would skip it while
    // the knob stands still.
    toneGoal = toneTarget();
    toneSmoothed = toneK = toneGoal;

    left = {};
    right = {};
    poleHz = highPassHz;
    highPassPole = onePolePole(highPassHz, sampleRate);
}

void RavoltEngine::reset() noexcept
{
    left = {};
    right = {};
    // The pole and the corner it was computed for must change together, or updateControls would
    // keep a stale pole. Smoothed knobs keep their current values.
    poleHz = highPassHz;
    highPassPole = onePolePole(highPassHz, sampleRate);
    toneK = toneSmoothed;
}

void RavoltEngine::setControls(float newDrive, float newTone, float newLevel) noexcept
{
    drive = clamp01(newDrive);
    tone = clamp01(newTone);
    level = clamp01(newLevel);
}

void RavoltEngine::updateControls() noexcept
{
    // compGain and driveGoal need a pow each, so they are refreshed only when the knob differs
    // from the value they were computed for.
    if (drive != compDrive)
    {
        compDrive = drive;
        compGain = compensationGain(drive);
        driveGoal = driveTarget(drive);
    }
    if (tone != toneSeen)
    {
        toneSeen = tone;
        toneGoal = toneTarget();
    }
    // The divisor runs from 0.7 to 1.6 over the clamped drive, so it cannot reach zero.
    smoothToward(levelComp, compGain / (0.9f * drive + 0.7f), smoothK);
    smoothToward(outputLevel, outputTarget(level), smoothK);
    smoothToward(highPassHz, highPassTarget(drive), smoothK);
    smoothToward(driveGain, driveGoal, smoothK);
    smoothToward(toneSmoothed, toneGoal, smoothK);
    // The pole's exp only while the corner glides; a settled smoother stops moving.
    if (highPassHz != poleHz)
    {
        poleHz = highPassHz;
        highPassPole = onePolePole(highPassHz, sampleRate);
    }
    toneK = toneSmoothed;
}

float RavoltEngine::processChannel(ChannelState& s, float x) const noexcept
{
    s.dcOut = dcPole * s.dcOut + (x - s.previousInput);
    s.previousInput = x;

    s.highPass = highPassPole * s.highPass + (s.dcOut - s.previousDc);
    s.previousDc = s.dcOut;

    const float magnitude = std::fabs(s.highPass);
    // Rises with a 5 ms time constant and falls with 140 ms; a follower value of 0.5 already gives
    // the full boost.
    s.follower += (magnitude - s.follower) * (magnitude > s.follower ? attackK : releaseK);

    // Harder playing pushes the drive up by as much as 45 %.
    const float u = (1.0f + 0.45f * std::min(1.0f, 2.0f * s.follower)) * driveGain * s.highPass
                    + kClipOffset;
    const float antiderivative = clipperAntiderivative(u);
    const float step = u - s.previousClipInput;
    // Takes the average of tanh between the last two clipper inputs, which reduces aliasing: going
    // from 0 to 1 gives 0.434, not tanh(1) = 0.762. Tiny steps use tanh at the midpoint instead.
    const float y = std::fabs(step) > kMinClipStep
                        ? (antiderivative - s.previousClipAntiderivative) / step
                        : std::tanh((s.previousClipInput + u) * 0.5f);
    // Input and antiderivative are saved as a pair, after use, since the next difference needs
    // both from the same frame.
    s.previousClipInput = u;
    s.previousClipAntiderivative = antiderivative;

    // At silence the clipper rests at tanh(0.11), about 0.11, and this filter removes that
    // constant.
    s.secondDcOut = dcPole * s.secondDcOut + (y - s.previousClipOutput);
    s.previousClipOutput = y;

    s.toneLowPass += (s.secondDcOut - s.toneLowPass) * toneK;
    // Far above the tone corner the response levels off at 0.16 instead of falling further.
    return (s.toneLowPass + kToneHighShare * (s.secondDcOut - s.toneLowPass)) * levelComp
           * outputLevel;
}

void RavoltEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                           int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // One call per frame serves both channels; a call per channel would double the glide speed
        // and give the sides different settings.
        updateControls();
        outL[i] = processChannel(left, inL[i]);
        outR[i] = processChannel(right, inR[i]);
    }
}
} // namespace quorvane
