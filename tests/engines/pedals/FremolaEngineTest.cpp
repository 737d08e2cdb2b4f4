#include "engines/kit/EngineKit.h"
#include "engines/pedals/FremolaEngine.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using quorvane::FremolaEngine;

FremolaEngine preparedEngine(float rate, float depth, float wave)
{
    FremolaEngine engine;
    engine.setControls(rate, depth, wave);
    engine.prepare(48000.0, 512);
    return engine;
}

// Renders a constant input for `frames` frames (lets the smoothers settle).
void renderConstant(FremolaEngine& engine, float x, int frames)
{
    std::vector<float> in(512, x), outL(512), outR(512);
    for (int done = 0; done < frames; done += 512)
        engine.process(in.data(), in.data(), outL.data(), outR.data(), std::min(512, frames - done));
}

// One frame at a time: the left output and the oscillator phase it was computed from.
struct Frame
{
    float phase;
    float out;
};

std::vector<Frame> framesOf(FremolaEngine& engine, int frames, float (*input)(int))
{
    std::vector<Frame> result;
    result.reserve(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
    {
        const float x = input(n);
        float l = 0.0f, r = 0.0f;
        const float phase = engine.channel(0).phase;
        engine.process(&x, &x, &l, &r, 1);
        result.push_back({phase, l});
    }
    return result;
}

// The output at the frame whose phase lies closest to `phase`.
float outAtPhase(const std::vector<Frame>& frames, float phase)
{
    const Frame* best = &frames.front();
    for (const Frame& f : frames)
        if (std::fabs(f.phase - phase) < std::fabs(best->phase - phase))
            best = &f;
    return best->out;
}

TEST(FremolaEngine, DepthZeroReturnsTheInput)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> inL(48000), inR(48000), outL(48000), outR(48000);
    for (size_t i = 0; i < inL.size(); ++i)
    {
        inL[i] = dist(random);
        inR[i] = dist(random);
    }
    for (const float wave : {0.0f, 0.5f, 1.0f})
    {
        auto engine = preparedEngine(0.8f, 0.0f, wave);
        EXPECT_NO_ALLOCATION(engine.process(inL.data(), inR.data(), outL.data(), outR.data(), 48000));
        for (size_t i = 0; i < inL.size(); ++i)
        {
            ASSERT_NEAR(outL[i], inL[i], 1e-6f) << "wave " << wave << " sample " << i;
            ASSERT_NEAR(outR[i], inR[i], 1e-6f) << "wave " << wave << " sample " << i;
        }
    }
}

TEST(FremolaEngine, AtFullDepthTheHighBandNullsAtHalfAndTheLowBandAtThreeQuarters)
{
    // DC is all low band; the alternating Nyquist signal is almost all high band, with a low
    // band of amplitude k / (2 - k) from the 700 Hz split.
    const float k = 1.0f - std::exp(-quorvane::kTwoPi * 700.0f / 48000.0f);
    const float lowOfNyquist = k / (2.0f - k);
    const int period = static_cast<int>(48000.0f / (0.5f * std::pow(24.0f, 0.4f))) + 2;

    auto dc = preparedEngine(0.4f, 1.0f, 0.0f);
    renderConstant(dc, 1.0f, 48000);
    const auto dcFrames = framesOf(dc, period, [](int) { return 1.0f; });
    EXPECT_NEAR(outAtPhase(dcFrames, 0.75f), 0.0f, 1e-4f);
    EXPECT_NEAR(outAtPhase(dcFrames, 0.5f), 0.5f, 1e-3f);
    EXPECT_NEAR(outAtPhase(dcFrames, 0.25f), 1.0f, 1e-4f);

    auto nyquist = preparedEngine(0.4f, 1.0f, 0.0f);
    const auto alternating = [](int n) { return n % 2 == 0 ? 1.0f : -1.0f; };
    framesOf(nyquist, 48000, alternating);
    const auto hfFrames = framesOf(nyquist, period, alternating);
    // At phase 0.5 only the low band's half-gain share is left; at phase 0 the high band is whole.
    EXPECT_NEAR(std::fabs(outAtPhase(hfFrames, 0.5f)), 0.5f * lowOfNyquist, 1e-3f);
    EXPECT_GT(std::fabs(outAtPhase(hfFrames, 0.0f)), 0.95f);
}

TEST(FremolaEngine, WaveMorphsTheGainFromSineToSquare)
{
    // Fraction of the period that one 10 % to 90 % gain transition takes, from the gain the
    // low band (a DC input) follows at full depth and 0.5 Hz.
    struct Case
    {
        float wave, atLeast, below;
    };
    const Case cases[] = {{1.0f, 0.02f, 0.05f}, {0.0f, 0.2f, 0.3f}};
    constexpr int period = 96000;
    for (const auto& c : cases)
    {
        auto engine = preparedEngine(0.0f, 1.0f, c.wave);
        renderConstant(engine, 1.0f, 48000);
        const auto frames = framesOf(engine, period, [](int) { return 1.0f; });
        int inTransition = 0;
        for (const Frame& f : frames)
            inTransition += f.out > 0.1f && f.out < 0.9f ? 1 : 0;
        const float fraction = 0.5f * static_cast<float>(inTransition) / period;
        EXPECT_GE(fraction, c.atLeast) << "wave " << c.wave;
        EXPECT_LT(fraction, c.below) << "wave " << c.wave;
    }
}

TEST(FremolaEngine, RateKnobSpansHalfAHertzToTwelveAndBothChannelsRunInPhase)
{
    struct Case
    {
        float knob, hz;
    };
    const Case cases[] = {{0.0f, 0.5f}, {1.0f, 12.0f}, {0.5f, 0.5f * std::sqrt(24.0f)}, {-1.0f, 0.5f}, {3.0f, 12.0f}};
    for (const auto& c : cases)
    {
        FremolaEngine engine;
        engine.prepare(44100.0, 64);
        EXPECT_NEAR(engine.setControls(c.knob, 0.6f, 0.0f), c.hz, 1e-5f * c.hz) << c.knob;
        EXPECT_NEAR(engine.channel(0).increment, c.hz / 44100.0f, 1e-6f * c.hz) << c.knob;
        EXPECT_EQ(engine.channel(1).increment, engine.channel(0).increment);
    }

    auto engine = preparedEngine(1.0f, 1.0f, 0.5f);
    std::vector<float> in(4096), outL(4096), outR(4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.01f * static_cast<float>(i));
    engine.process(in.data(), in.data(), outL.data(), outR.data(), 4096);
    EXPECT_EQ(outL, outR);
}
} // namespace
