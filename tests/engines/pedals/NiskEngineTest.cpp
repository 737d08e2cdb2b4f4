/*
 * Checks an engine with two modulated delay voices per channel, whose delays follow a slow drift
 * shared by both voices and a sine of their own. The delay formulas are tested directly over their
 * whole range, then through the position of an impulse in the rendered output. The other tests
 * cover the exact dry path, the starting phases, the makeup gain from the grid and the absence of
 * allocation in process.
 */
#include "engines/GenericAdapter.h"
#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/NiskEngine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using quorvane_test::uniformNoise;

using quorvane::NiskEngine;

// Equality is exact and from the first frame on, hence MIX 0 before prepare and a fresh adapter
// for each pair of knobs. The different seeds would reveal swapped channels.
TEST(NiskEngine, MixZeroPassesTheInputBitExactly)
{
    const auto inL = uniformNoise(24000, 1.0f, 1), inR = uniformNoise(24000, 1.0f, 2);
    for (float rate : {0.0f, 0.35f, 1.0f})
        for (float depth : {0.0f, 0.5f, 1.0f})
        {
            quorvane_engines::GenericAdapter<NiskEngine> adapter;
            adapter.setControls(rate, depth, 0.0f);
            adapter.prepare(48000.0, 512);
            const auto [outL, outR] = quorvane_test::renderStereo(adapter, inL, inR);
            EXPECT_EQ(outL, inL) << rate << " " << depth;
            EXPECT_EQ(outR, inR) << rate << " " << depth;
        }
}

TEST(NiskEngine, VoiceDelaysSpanTheirRangesAtDepthZeroAndOne)
{
    struct Case
    {
        float depth;
        float aLow, aHigh, bLow, bHigh;
    };
    // Voice A is 13 ms with 0.35 ms of drift either way, and voice B is 1.25 times that: 1.25 *
    // 12.65 = 15.8125. Full DEPTH adds 6 ms either way to both, not scaled for B: 16.6875 + 6 =
    // 22.6875.
    const Case cases[] = {
        {0.0f, 12.65f, 13.35f, 15.8125f, 16.6875f},
        {1.0f, 6.65f, 19.35f, 9.8125f, 22.6875f},
    };
    for (const auto& c : cases)
    {
        // Over every drift value and voice sine value.
        float aLow = 1e9f, aHigh = -1e9f, bLow = 1e9f, bHigh = -1e9f;
        // The step of 0.125 is exact in binary, so both loops land on -1 and 1, where the extremes
        // lie.
        for (float drift = -1.0f; drift <= 1.0f; drift += 0.125f)
            for (float s = -1.0f; s <= 1.0f; s += 0.125f)
            {
                aLow = std::min(aLow, NiskEngine::voiceAMs(drift, s, c.depth));
                aHigh = std::max(aHigh, NiskEngine::voiceAMs(drift, s, c.depth));
                bLow = std::min(bLow, NiskEngine::voiceBMs(drift, s, c.depth));
                bHigh = std::max(bHigh, NiskEngine::voiceBMs(drift, s, c.depth));
            }
        EXPECT_NEAR(aLow, c.aLow, 1e-4f);
        EXPECT_NEAR(aHigh, c.aHigh, 1e-4f);
        EXPECT_NEAR(bLow, c.bLow, 1e-4f);
        EXPECT_NEAR(bHigh, c.bHigh, 1e-4f);
    }
    NiskEngine engine;
    engine.prepare(48000.0, 512);
    EXPECT_EQ(engine.channel(0).line.getSize(), 2172);
    // The longest delay, 22.6875 ms, is 1089 samples at 48 kHz and so stays well inside the line.
    EXPECT_LT(22.6875f * 48.0f, 2172.0f - 2.0f);
}

TEST(NiskEngine, DepthZeroDelaysAnImpulseByTheDriftingVoices)
{
    static const float zeroGrid[9 * 81] = {};
    NiskEngine engine;
    engine.setMakeupGrid(zeroGrid);
    engine.setControls(0.35f, 0.0f, 1.0f);
    engine.prepare(48000.0, 512);
    std::vector<float> in(24000, 0.0f), left(in.size()), right(in.size());
    // Silence lets the smoothers settle while the line stays empty, and moves the drift on by 0.07
    // Hz * 0.5 s = 0.035 of a cycle.
    engine.process(in.data(), in.data(), left.data(), right.data(), 24000);
    // Half a second in, the drift sine is at sin(2π 0.035) on the left.
    const float c = std::sin(6.2831855f * 0.035f);
    in.assign(1200, 0.0f);
    left.resize(in.size());
    right.resize(in.size());
    in[0] = 1.0f;
    engine.process(in.data(), in.data(), left.data(), right.data(), 1200);
    // Adds the signed samples, not their squares, since the shares of a split impulse add up to
    // the whole. With c about 0.218, voice A lies near 627.7 and the window is 626 to 629; voice B
    // lies near 784.6, with 783 to 786.
    const auto energyAround = [&](double centre) {
        float sum = 0.0f;
        for (int i = static_cast<int>(centre) - 1; i <= static_cast<int>(centre) + 2; ++i)
            sum += left[static_cast<size_t>(i)];
        return sum;
    };
    // Each voice carries half the impulse, spread over the two samples around its delay.
    EXPECT_NEAR(energyAround((13.0 + 0.35 * c) * 48.0), 0.5f, 1e-3f);
    EXPECT_NEAR(energyAround(1.25 * (13.0 + 0.35 * c) * 48.0), 0.5f, 1e-3f);
    // The float MIX smoother stops a hair short of 1, leaving the dry signal at -89 dB.
    EXPECT_NEAR(left[0], 0.0f, 1e-4f);
}

TEST(NiskEngine, ChannelsStartTheirOscillatorsApart)
{
    NiskEngine engine;
    engine.prepare(48000.0, 512);
    const auto& l = engine.channel(0);
    const auto& r = engine.channel(1);
    // Nothing has been processed yet, so the phases are exact. The voices start half a cycle
    // apart, the other way round on the right.
    EXPECT_EQ(l.voiceA.phase, 0.0f);
    EXPECT_EQ(l.voiceB.phase, 0.5f);
    EXPECT_EQ(l.drift.phase, 0.0f);
    EXPECT_EQ(r.voiceA.phase, 0.5f);
    EXPECT_EQ(r.voiceB.phase, 0.0f);
    EXPECT_EQ(r.drift.phase, 0.3f);
    // Voice B runs 3 % faster than A, so their half-cycle offset holds only at the start.
    EXPECT_FLOAT_EQ(l.voiceB.increment, 1.03f * l.voiceA.increment);
    EXPECT_FLOAT_EQ(l.drift.increment, 0.07f / 48000.0f);
}

TEST(NiskEngine, MakeupGainComesFromTheGridAtTheKnobs)
{
    // The columns are RATE, DEPTH and MIX, as setControls takes them; the lookup below wants MIX
    // before DEPTH, hence k[2] before k[1].
    const float knobs[][3] = {{0.35f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.75f}, {1.0f, 1.0f, 1.0f}, {0.2f, 0.9f, 0.0f}};
    for (const auto& k : knobs)
    {
        NiskEngine engine;
        engine.setControls(k[0], k[1], k[2]);
        const float dB = quorvane::lookupSliceStack9(quorvane::kNiskMakeupGrid, 9, k[0], k[2], k[1]);
        EXPECT_FLOAT_EQ(engine.getGainTarget(), std::pow(10.0f, dB / 20.0f)) << k[0];
    }
}

// The engine and the buffers are set up outside the guard, so only process itself is held to the
// rule.
TEST(NiskEngine, ProcessAllocatesNothing)
{
    NiskEngine engine;
    engine.prepare(48000.0, 512);
    const auto in = uniformNoise(512, 1.0f, 3);
    std::vector<float> left(512), right(512);
    EXPECT_NO_ALLOCATION(engine.process(in.data(), in.data(), left.data(), right.data(), 512));
}
} // namespace
