/*
 * Runs a stereo reverb one frame at a time. Each frame smooths the knobs and derives feedback,
 * damping, wet scale and dry gain once, then hands them to both channels, which keep separate
 * lines and oscillators. Inside a channel the comb sum passes the allpasses in series and then
 * meets a tap of the modulated line. setControls only stores targets and looks up the makeup gain,
 * so the audible change happens in process. prepare sizes the lines and derives the smoothing
 * rates, so it comes before process.
 */
#include "engines/pedals/SelmEngine.h"

#include "engines/kit/EngineKit.h"
#include "engines/kit/MakeupGrid.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
// Length of a Freeverb line at this rate; the product is truncated in double precision.
int scaledLength(int length44k, double scale, int spread)
{
    // The spread is added after scaling, so the channels stay 23 samples apart at every rate. At
    // 48 kHz, 1116 becomes 1214 on the left and 1237 on the right.
    return std::max(1, static_cast<int>(length44k * scale) + spread);
}
} // namespace

// A negative length gives an empty ring, which reads as 0 and ignores stores. This may allocate,
// so it belongs in prepare.
void SelmEngine::Ring::resize(int n)
{
    size = std::max(n, 0);
    storage.assign(static_cast<size_t>(size), 0.0f);
    writeIndex = 0;
}

void SelmEngine::Ring::clear() noexcept
{
    std::fill(storage.begin(), storage.end(), 0.0f);
    writeIndex = 0;
}

// Keeps the pointer, not a copy, so the table must outlive its use here.
void SelmEngine::setMakeupGrid(const float* slices) noexcept
{
    makeupGrid = slices;
}

float SelmEngine::wetAmountOf(float mixValue) noexcept
{
    return mixValue <= 0.5f ? 2.0f * mixValue : 1.0f;
}

float SelmEngine::wetBoostOf(float mixRampValue) noexcept
{
    // At MIX 0.75 the boost is 1 + 0.303 x 0.5, about 1.15.
    return mixRampValue > 0.5f ? 1.0f + 0.303f * std::min(1.0f, 2.0f * mixRampValue - 1.0f) : 1.0f;
}

float SelmEngine::dryGainOf(float mixRampValue) noexcept
{
    if (mixRampValue <= 0.5f)
        return 1.0f;
    // Returns an exact 0 at the end, where the cosine could leave a rounding remainder.
    if (mixRampValue >= 1.0f)
        return 0.0f;
    // At MIX 0.75 the angle is an eighth of a turn, so the dry gain is about 0.707.
    return std::cos((2.0f * mixRampValue - 1.0f) * (kTwoPi * 0.25f));
}

void SelmEngine::setControls(float decayValue, float toneValue, float mixValue) noexcept
{
    decay = std::clamp(decayValue, 0.0f, 1.0f);
    tone = std::clamp(toneValue, 0.0f, 1.0f);
    mix = std::clamp(mixValue, 0.0f, 1.0f);
    // Above MIX 0.5 the wet amount stays at 1, so the lookup stays in the last column;
    // processFrame applies the boost separately.
    gainTarget = makeupGainFromDb(
        lookupSliceStack17(makeupGrid, kGridSlices, decay, wetAmountOf(mix), tone));
}

void SelmEngine::prepare(double rate, int)
{
    sampleRate = rate;
    mixK = smoothingCoefficient(0.03f, rate);
    gainK = mixK;
    decayK = smoothingCoefficient(0.06f, rate);
    toneK = decayK;
    mixRampLength = std::max(1, static_cast<int>(std::lround(0.03 * rate)));
    // Makes the first frame after prepare take MIX as it stands instead of ramping to it.
    mixRampStarted = false;
    mixRampCount = 0;

    const double scale = rate / 44100.0;
    ChannelState* channels[] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        ChannelState& state = *channels[c];
        const int spread = kStereoSpread * c;
        for (size_t k = 0; k < state.combs.size(); ++k)
        {
            state.combs[k].line.resize(scaledLength(kCombLengths[k], scale, spread));
            state.combs[k].damping = 0.0f;
        }
        for (size_t k = 0; k < state.allpasses.size(); ++k)
            state.allpasses[k].resize(scaledLength(kAllpassLengths[k], scale, spread));
        // Room for the longest modulated read, 8.5 ms.
        state.modulated.resize(std::max(4, static_cast<int>(0.012 * rate) + 12));
        // The right oscillator starts half a cycle from the left, so the two taps sweep in
        // opposition.
        state.phase = 0.5f * static_cast<float>(c);
        state.increment = 0.5f / static_cast<float>(rate);
    }
    // Applies the stored knobs again for a fresh gain target, then the smoother jumps to it so
    // that playback doesn't start with a gain glide.
    setControls(decay, tone, mix);
    gainSmoothed = gainTarget;
    reset();
}

// Clears the audio memory only; oscillator phases, smoothers and the MIX ramp carry on.
void SelmEngine::reset() noexcept
{
    for (ChannelState* state : {&left, &right})
    {
        for (Comb& comb : state->combs)
        {
            comb.line.clear();
            comb.damping = 0.0f;
        }
        for (Ring& allpass : state->allpasses)
            allpass.clear();
        state->modulated.clear();
    }
}

void SelmEngine::stepMixRamp() noexcept
{
    if (!mixRampStarted)
    {
        mixRamp = mix;
        mixRampCount = 0;
        mixRampStarted = true;
        mixRampTarget = mix;
    }
    else if (mix != mixRampTarget)
    {
        // A change during a running ramp starts a new full-length one from where it stands.
        mixRampCount = mixRampLength;
        // From 0.2 to 0.8 at 48 kHz the step is 0.6 / 1440 per frame.
        mixRampStep = (mix - mixRamp) / static_cast<float>(mixRampLength);
        mixRampTarget = mix;
    }
    if (mixRampCount > 0)
    {
        --mixRampCount;
        // The last step lands on the target itself, so rounding gathered over the ramp doesn't
        // remain.
        if (mixRampCount == 0)
            mixRamp = mixRampTarget;
        else
            mixRamp += mixRampStep;
    }
}

float SelmEngine::processChannel(ChannelState& s, float x, float feedback, float damp,
                                 float wetScale, float sine) noexcept
{
    float sum = 0.0f;
    for (Comb& comb : s.combs)
    {
        // Read before the store, so the sample is one full ring length old.
        const float y = comb.line.atWriteIndex();
        // The two weights add up to 1, so damping takes off highs without raising the loop gain.
        comb.damping = y * (1.0f - damp) + comb.damping * damp;
        comb.line.store(comb.damping * feedback + x * 0.5f);
        sum += y;
    }
    float v = sum * 0.25f;
    for (Ring& allpass : s.allpasses)
    {
        const float y = allpass.atWriteIndex();
        allpass.store(y * 0.5f + v);
        v = y - v;
    }
    // For a sine from -1 to 1 the tap moves between 5.5 and 8.5 ms, or 264 to 408 samples at 48
    // kHz.
    const float tap = s.modulated.read((1.5f * sine + 7.0f) * 0.001f * static_cast<float>(sampleRate));
    s.modulated.write(v);
    return (tap * 0.25f + v * 0.75f) * wetScale + x * dryGain;
}

void SelmEngine::process(const float* inL, const float* inR, float* outL, float* outR,
                         int numSamples) noexcept
{
    forEachFrameWithSines(left.phase, left.increment, right.phase, right.increment, numSamples,
                          [&](int i, float sineL, float sineR) {
                              processFrame(inL[i], inR[i], outL[i], outR[i], sineL, sineR);
                          });
}

void SelmEngine::processFrame(float inL, float inR, float& outL, float& outR, float sineL,
                              float sineR) noexcept
{
    smoothToward(decaySmoothed, decay, decayK);
    smoothToward(toneSmoothed, tone, toneK);
    smoothToward(mixSmoothed, mix, mixK);
    // Runs from 0.7 to 0.978; staying below 1 is what makes the tail die away.
    const float feedback = 0.7f + 0.278f * decaySmoothed;
    const float damp = (1.0f - toneSmoothed) * 0.5f;
    stepMixRamp();
    const float wetBoost = wetBoostOf(mixRamp);
    smoothToward(gainSmoothed, gainTarget, gainK);
    const float wetGain = gainSmoothed * wetAmountOf(mixSmoothed) * wetBoost;
    // The cosine is worked out only while the ramp moves. dryMixSeen starts at -1, outside the
    // knob range, so the first frame computes it.
    if (mixRamp != dryMixSeen)
    {
        dryMixSeen = mixRamp;
        dryGain = dryGainOf(mixRamp);
    }
    const float wetScale = wetGain * 1.41f;
    outL = processChannel(left, inL, feedback, damp, wetScale, sineL);
    outR = processChannel(right, inR, feedback, damp, wetScale, sineR);
}
} // namespace quorvane
