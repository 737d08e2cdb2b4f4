/*
 * Runs a stereo flanger whose channels share the knobs, smoothers and makeup gain but start their
 * sweeps a quarter cycle apart. setControls turns RATE into a phase step, which needs the sample
 * rate, so prepare stores the rate first and then applies the knobs again. process smooths depth,
 * feedback and gain once per frame, before either channel uses them.
 */
#include "engines/pedals/TolvaEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/MakeupGrid.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
// Loop gain at FEEDBACK 1, before the 6500 Hz low-pass: the loop never reaches unity.
constexpr float kMaxFeedback = 0.92f;
} // namespace

void TolvaEngine::setMakeupGrid(const float* slices) noexcept
{
    makeupGrid = slices;
}

float TolvaEngine::delayMs(float s, float depthValue) noexcept
{
    // At depth 0 the delay rests at 1 ms. At depth 0.6 with a skewed sine of 0 it is 1 + 6 x 0.6 x
    // 0.5 = 2.8 ms.
    return 1.0f + 6.0f * depthValue * (skewedSine(s) + 1.0f) * 0.5f;
}

void TolvaEngine::setControls(float rateValue, float depthValue, float feedbackValue) noexcept
{
    rateKnob = std::clamp(rateValue, 0.0f, 1.0f);
    depth = std::clamp(depthValue, 0.0f, 1.0f);
    feedback = std::clamp(feedbackValue, 0.0f, 1.0f);
    // 0.05 to 6 Hz.
    const float increment = 0.05f * std::pow(120.0f, rateKnob) / static_cast<float>(sampleRate);
    // RATE 0.5 gives 0.05 x sqrt(120), about 0.55 Hz. Only the step changes, so the sweep goes on
    // from its present phase.
    left.increment = increment;
    right.increment = increment;
    gainTarget =
        makeupGainFromDb(lookupSliceStack17(makeupGrid, kGridSlices, rateKnob, feedback, depth));
}

void TolvaEngine::prepare(double rate, int)
{
    sampleRate = rate;
    depthK = smoothingCoefficient(0.025f, rate);
    feedbackK = depthK;
    gainK = depthK;
    // Room for the longest sweep (7.54 ms) with a margin.
    const int lineSize = std::max(4, static_cast<int>(0.014 * rate) + 12);
    for (ChannelState* state : {&left, &right})
    {
        state->line.resize(lineSize);
        state->feedbackLowPassK = onePoleLowPassCoefficient(6500.0f, rate);
    }
    left.phase = 0.0f;
    right.phase = 0.25f;
    setControls(rateKnob, depth, feedback);
    // Starts at the target gain rather than gliding up to it.
    gainSmoothed = gainTarget;
    reset();
}

void TolvaEngine::reset() noexcept
{
    for (ChannelState* state : {&left, &right})
    {
        state->line.clear();
        state->feedbackLowPass = 0.0f;
    }
}

float TolvaEngine::processChannel(ChannelState& s, float x, float feedbackGain, float sine) noexcept
{
    const float tap =
        s.line.read(delayMs(sine, depthSmoothed) * 0.001f * static_cast<float>(sampleRate));
    // The low-pass sits in the feedback path only; the output below takes the unfiltered tap.
    s.feedbackLowPass += (tap - s.feedbackLowPass) * s.feedbackLowPassK;
    s.line.write(s.feedbackLowPass * feedbackGain + x);
    // The makeup gain comes after the loop, so it can't change the feedback.
    return (tap + x) * 0.5f * gainSmoothed;
}

void TolvaEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                          int numSamples) noexcept
{
    forEachFrameWithSines(left.phase, left.increment, right.phase, right.increment, numSamples,
                          [&](int i, float sineL, float sineR) {
                              smoothToward(depthSmoothed, depth, depthK);
                              smoothToward(feedbackSmoothed, feedback, feedbackK);
                              smoothToward(gainSmoothed, gainTarget, gainK);
                              const float feedbackGain = kMaxFeedback * feedbackSmoothed;
                              // The left output is written before the right input is read, so outL
                              // may share a buffer with inL but not with inR.
                              outL[i] = processChannel(left, inL[i], feedbackGain, sineL);
                              outR[i] = processChannel(right, inR[i], feedbackGain, sineR);
                          });
}
} // namespace quorvane
