/*
 * Produces decaying, gradually darker repeats of a stereo signal. setControls stores the clamped
 * knobs and looks up the makeup target; process glides delay, feedback, mix and gain once per
 * frame, then runs processChannel for each side with its own wow value. The smoothers are shared,
 * while line, low-pass and wow phase belong to a channel. prepare sizes the lines and must precede
 * audio.
 */
#include "engines/pedals/QuenEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/MakeupGrid.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
// Loop gain at FEEDBACK 1, before the 3200 Hz low-pass: the repeats always die away.
constexpr float kMaxFeedback = 0.95f;
// Depth of the wow: ±0.25 % of the delay.
constexpr float kWowDepth = 0.0025f;
} // namespace

void QuenEngine::setMakeupGrid(const float* slices) noexcept
{
    makeupGrid = slices;
}

float QuenEngine::delayTarget() const noexcept
{
    // In samples: TIME 0.35 means 306 ms, or 14688 samples at 48 kHz.
    return (time * 760.0f + 40.0f) * 0.001f * static_cast<float>(sampleRate);
}

void QuenEngine::setControls(float timeValue, float feedbackValue, float mixValue) noexcept
{
    time = std::clamp(timeValue, 0.0f, 1.0f);
    feedback = std::clamp(feedbackValue, 0.0f, 1.0f);
    mix = std::clamp(mixValue, 0.0f, 1.0f);
    gainTarget = makeupGainFromDb(lookupSliceStack17(makeupGrid, kGridSlices, time, mix, feedback));
}

void QuenEngine::prepare(double rate, int)
{
    sampleRate = rate;
    delayK = smoothingCoefficient(0.08f, rate);
    feedbackK = smoothingCoefficient(0.025f, rate);
    mixK = feedbackK;
    gainK = feedbackK;
    // 0.9 s: the longest read, 800 ms plus the wow, with room to spare.
    const int lineSize = std::max(4, static_cast<int>(0.9 * rate) + 12);
    for (ChannelState* state : {&left, &right})
    {
        state->line.resize(lineSize);
        state->feedbackLowPassK = onePoleLowPassCoefficient(3200.0f, rate);
        state->wowIncrement = 0.6f / static_cast<float>(rate);
    }
    left.wowPhase = 0.0f;
    right.wowPhase = 0.4f;
    setControls(time, feedback, mix);
    // Starting on the target avoids a glide up from 0, or from a length counted at another sample
    // rate, which would bend the pitch of the first repeats.
    delaySmoothed = delayTarget();
    gainSmoothed = gainTarget;
    reset();
}

void QuenEngine::reset() noexcept
{
    for (ChannelState* state : {&left, &right})
    {
        state->line.clear();
        state->feedbackLowPass = 0.0f;
    }
}

float QuenEngine::processChannel(ChannelState& s, float x, float feedbackGain, float wow) noexcept
{
    // At the longest setting the wow stretches 800 ms to 802 ms, still inside the 0.9 s line.
    const float tap = s.line.read((wow * kWowDepth + 1.0f) * delaySmoothed);
    s.feedbackLowPass += (tap - s.feedbackLowPass) * s.feedbackLowPassK;
    // The filter sits only in the loop, so the first repeat keeps its highs and each further pass
    // loses more. Makeup gain stays outside the loop and cannot alter the decay.
    s.line.write(s.feedbackLowPass * feedbackGain + x);
    return ((tap - x) * mixSmoothed + x) * gainSmoothed;
}

void QuenEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                         int numSamples) noexcept
{
    const float target = delayTarget();
    forEachFrameWithSines(left.wowPhase, left.wowIncrement, right.wowPhase, right.wowIncrement,
                          numSamples, [&](int i, float wowL, float wowR) {
                              smoothToward(delaySmoothed, target, delayK);
                              smoothToward(feedbackSmoothed, feedback, feedbackK);
                              smoothToward(mixSmoothed, mix, mixK);
                              smoothToward(gainSmoothed, gainTarget, gainK);
                              const float feedbackGain = kMaxFeedback * feedbackSmoothed;
                              outL[i] = processChannel(left, inL[i], feedbackGain, wowL);
                              outR[i] = processChannel(right, inR[i], feedbackGain, wowR);
                          });
}
} // namespace quorvane
