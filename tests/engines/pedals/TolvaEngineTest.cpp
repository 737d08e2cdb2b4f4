/*
 * Checks a modulated delay engine by its impulse response, its delay formula and its line sizes.
 * The sound tests start from settledEngine, which gives unity makeup and runs silence first, so
 * that what comes out afterwards is due to the impulse. Both channels share the knobs but keep
 * their own line and sweep phase; reset clears the lines and leaves the phase where it is.
 */
#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/TolvaEngine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using quorvane_test::peakOf;

using quorvane::TolvaEngine;

// Five slices of 17 x 17 zeros: 0 dB everywhere, so gain 1. Static storage keeps the table alive
// for as long as an engine may read it.
const float kZeroGrid[5 * 17 * 17] = {};

// An engine at unity makeup whose DEPTH and FEEDBACK smoothers have settled on silence.
TolvaEngine settledEngine(float rateKnob, float depth, float feedback)
{
    TolvaEngine engine;
    // Set before setControls, which works out the gain target from the grid.
    engine.setMakeupGrid(kZeroGrid);
    engine.setControls(rateKnob, depth, feedback);
    engine.prepare(48000.0, 512);
    std::vector<float> silence(24000, 0.0f), left(silence.size()), right(silence.size());
    engine.process(silence.data(), silence.data(), left.data(), right.data(), 24000);
    return engine;
}

// Returns the left channel alone and needs a length of at least 1. The engine keeps its ringing
// state afterwards, which the reset test uses.
std::vector<float> impulseResponse(TolvaEngine& engine, int length)
{
    std::vector<float> in(static_cast<size_t>(length), 0.0f), left(in.size()), right(in.size());
    in[0] = 1.0f;
    engine.process(in.data(), in.data(), left.data(), right.data(), length);
    return left;
}

TEST(TolvaEngine, LineSizeFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int size;
    };
    // These sizes are 14 ms of samples, cut to a whole number, plus 12: 44100 * 0.014 = 617.4
    // gives 617 + 12 = 629, and a rate of 100 gives 1 + 12 = 13.
    const Case cases[] = {{48000.0, 684}, {44100.0, 629}, {96000.0, 1356}, {100.0, 13}};
    for (const auto& c : cases)
    {
        TolvaEngine engine;
        engine.prepare(c.rate, 512);
        EXPECT_EQ(engine.channel(0).line.getSize(), c.size) << c.rate;
        EXPECT_EQ(engine.channel(1).line.getSize(), c.size) << c.rate;
    }
}

TEST(TolvaEngine, DelaySweepsFromOneMillisecondByDepth)
{
    // With DEPTH 0 the sweep position has no effect. At full DEPTH the delay swings by 3.54 ms
    // around 4 ms.
    EXPECT_FLOAT_EQ(TolvaEngine::delayMs(0.7f, 0.0f), 1.0f);
    EXPECT_NEAR(TolvaEngine::delayMs(-1.0f, 1.0f), 0.46f, 1e-5f);
    EXPECT_NEAR(TolvaEngine::delayMs(1.0f, 1.0f), 7.54f, 1e-5f);
    // The longest delay fits the line at 44.1 kHz.
    EXPECT_LT(7.54f * 44.1f, 629.0f - 2.0f);
}

TEST(TolvaEngine, DepthZeroImpulseHasTapsAtZeroAndFortyEightSamples)
{
    // Both ends of RATE, since at DEPTH 0 the speed of the sweep must not show.
    for (float rate : {0.0f, 1.0f})
    {
        auto engine = settledEngine(rate, 0.0f, 0.0f);
        const auto response = impulseResponse(engine, 2000);
        // Dry and delayed sound each come out at half level, the delayed one 1 ms or 48 samples
        // later.
        EXPECT_FLOAT_EQ(response[0], 0.5f);
        EXPECT_NEAR(response[48], 0.5f, 1e-5f);
        // The float product 1 ms * 48 kHz is a hair above 48 samples.
        EXPECT_NEAR(response[49], 0.0f, 1e-5f);
        for (size_t i = 1; i < response.size(); ++i)
            if (i != 48 && i != 49)
            {
                ASSERT_EQ(response[i], 0.0f) << i;
            }
    }
}

TEST(TolvaEngine, FullFeedbackDecaysBySixtyDecibelsWithinASecond)
{
    for (float depth : {0.0f, 0.6f, 1.0f})
    {
        auto engine = settledEngine(0.3f, depth, 1.0f);
        const auto response = impulseResponse(engine, 48000);
        // The peak of the first 100 ms against that of the last 100 ms; a factor of 1e-3 is 60 dB.
        const float peak = peakOf(response, 0, 4800);
        EXPECT_LT(peakOf(response, 43200, 48000), 1e-3f * peak) << depth;
    }
}

TEST(TolvaEngine, ResetSilencesTheTailAtOnce)
{
    auto engine = settledEngine(0.3f, 0.6f, 1.0f);
    // The output is dropped; the call is there to leave the feedback loop ringing.
    impulseResponse(engine, 2000);
    engine.reset();
    std::vector<float> silence(4800, 0.0f), left(silence.size()), right(silence.size());
    engine.process(silence.data(), silence.data(), left.data(), right.data(), 4800);
    EXPECT_EQ(peakOf(left, 0, left.size()), 0.0f);
    EXPECT_EQ(peakOf(right, 0, right.size()), 0.0f);
}

TEST(TolvaEngine, ChannelsSweepAQuarterCycleApart)
{
    auto engine = settledEngine(1.0f, 1.0f, 0.5f);
    const float lead = engine.channel(1).phase - engine.channel(0).phase;
    // The phase runs from 0 to 1 and wraps: 0.15 against 0.9 gives -0.75, and adding 1 gives the
    // true lead of 0.25.
    EXPECT_NEAR(lead < 0.0f ? lead + 1.0f : lead, 0.25f, 1e-4f);
    const float before = engine.channel(1).phase;
    engine.reset();
    EXPECT_EQ(engine.channel(1).phase, before);
}

TEST(TolvaEngine, MakeupGainComesFromTheGridAtTheKnobs)
{
    const float knobs[][3] = {{0.3f, 0.6f, 0.4f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& k : knobs)
    {
        TolvaEngine engine;
        engine.setControls(k[0], k[1], k[2]);
        // The lookup takes FEEDBACK before DEPTH, the reverse of setControls, hence k[2] ahead of
        // k[1].
        const float dB = quorvane::lookupSliceStack17(quorvane::kTolvaMakeupGrid, 5, k[0], k[2], k[1]);
        EXPECT_FLOAT_EQ(engine.getGainTarget(), std::pow(10.0f, dB / 20.0f)) << k[0];
    }
}

TEST(TolvaEngine, ProcessAllocatesNothing)
{
    TolvaEngine engine;
    engine.prepare(48000.0, 512);
    const std::vector<float> in = quorvane_test::uniformNoise(512, 1.0f, 5);
    std::vector<float> left(512), right(512);
    EXPECT_NO_ALLOCATION(engine.process(in.data(), in.data(), left.data(), right.data(), 512));
}
} // namespace
