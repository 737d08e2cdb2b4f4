/*
 * Checks how the level match recovers from values that are not finite, how it ramps to a new
 * balance and how its lengths scale with the sample rate. The first test spoils one field at a
 * time in a match that has been running for a second. The second follows the order prepare, gain,
 * restart, rebalance, and then reads the gain sample by sample through the wait and the ramp.
 */
#include "galdris/dsp/LevelMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using galdris::LevelMatch;

// A match past its first measurement, adaptive, at a gain away from the static one.
LevelMatch runningMatch()
{
    LevelMatch lm;
    lm.prepare(48000.0);
    for (int i = 0; i < 48000; ++i)
    {
        const float x = 0.2f * std::sin(static_cast<float>(i) * 0.07f);
        // The second signal is half the first, which gives the match a level difference to work on
        // and moves its gain off the static 1.
        lm.gain(x, 0.5f * x, x, 1.0f);
    }
    return lm;
}

TEST(LevelMatch, GuardRestartsAtTheStaticGainWhateverValueIsNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::function<void(LevelMatch&)> spoilers[] = {
        [&](LevelMatch& m) { m.lmFilters[1].highPass.z2 = nan; },
        [&](LevelMatch& m) { m.lmFilters[2].shelf.z1 = nan; },
        [&](LevelMatch& m) { m.blockSumA = nan; },
        [&](LevelMatch& m) { m.blockSumDry = nan; },
        [&](LevelMatch& m) { m.history[3].b = nan; },
        [&](LevelMatch& m) { m.avgB = nan; },
        [&](LevelMatch& m) { m.dryRef = nan; },
        [&](LevelMatch& m) { m.lmGain = inf; },
        [&](LevelMatch& m) { m.lmStep = inf; },
        [&](LevelMatch& m) { m.lmPublished = inf; },
    };
    int index = 0;
    for (const auto& spoil : spoilers)
    {
        // A new match for every spoiler: a repaired one would already be restarted, and a fault
        // missed in one round could hide in the next.
        auto lm = runningMatch();
        // The untouched match has to report false first, so that the true below can only come from
        // the spoiled field. A static gain of 1.25 differs from the 1 used while running, which
        // shows that it was adopted.
        ASSERT_FALSE(lm.guardNonFinite(1.25f)) << index << ": nothing to repair yet";
        spoil(lm);
        EXPECT_TRUE(lm.guardNonFinite(1.25f)) << index;
        EXPECT_EQ(lm.lmGain, 1.25f) << index;
        EXPECT_EQ(lm.lmPublished, 1.25f) << index;
        EXPECT_EQ(lm.lmStep, 0.0f) << index;
        EXPECT_TRUE(lm.settling && ! lm.rearmed) << index << ": restarted without re-arming";
        // One NaN among the four makes the sum NaN, which compares unequal to 0, so a single line
        // covers them all.
        EXPECT_EQ(lm.blockSumA + lm.avgA + lm.dryRef + lm.history[3].b, 0.0) << index;
        ++index;
    }

    auto lm = runningMatch();
    lm.lmGain = inf;
    EXPECT_TRUE(lm.guardNonFinite(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(lm.lmGain, 1.0f) << "a static gain that is not finite gives unity";
}

TEST(LevelMatch, ReBalancingRampIsArmedOnlyForARearmedMatchWithAReadableChange)
{
    const struct
    {
        bool takesPart, rearm;
        int statusA;
        float dbA;
        int statusB;
        float dbB;
        // With both statuses at 1 the change is dbA - dbB, as in 3 - 1 = 2. A status of 0 counts
        // as no change on that side, so B alone at 4 dB gives -4. A status of -1 on either side,
        // or 0 on both, gives no ramp.
        float expectedDb; // NAN: no ramp
    } cases[] = {
        { true, true, 1, 6.0f, 0, 0.0f, 6.0f },
        { true, true, 0, 0.0f, 1, 4.0f, -4.0f },
        { true, true, 1, 3.0f, 1, 1.0f, 2.0f },
        { true, true, 1, 20.0f, 0, 0.0f, 12.0f }, // clamped
        { true, true, 1, 6.0f, -1, 0.0f, NAN },
        { true, true, -1, 0.0f, 1, 6.0f, NAN },
        { true, true, 0, 0.0f, 0, 0.0f, NAN },
        { false, true, 1, 6.0f, 0, 0.0f, NAN },
        { true, false, 1, 6.0f, 0, 0.0f, NAN }, // after a reset the gain follows the static one
    };
    for (const auto& c : cases)
    {
        LevelMatch lm;
        lm.prepare(48000.0);
        lm.gain(0.0f, 0.0f, 0.0f, 1.0f); // adopts the static gain of 1
        lm.restart(c.rearm);
        lm.rebalance(c.takesPart, c.statusA, c.dbA, c.statusB, c.dbB, 100);
        float g = 0.0f;
        // The last argument of rebalance is this wait of 100 samples; the gain must be exactly 1
        // until it is over. The assignment inside the check keeps the latest gain in g.
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(g = lm.gain(0.1f, 0.1f, 0.1f, 1.0f), 1.0f) << "held for the pending samples";
        // 480 samples are 10 ms at 48 kHz, the length of the swap ramp, so the target is reached
        // by the end of the loop. For 6 dB that is 10^(6/20), about 1.995.
        for (int i = 0; i < 480; ++i)
            g = lm.gain(0.1f, 0.1f, 0.1f, 1.0f);
        const float expected = std::isnan(c.expectedDb) ? 1.0f : std::pow(10.0f, c.expectedDb / 20.0f);
        EXPECT_NEAR(g, expected, 1e-4f) << c.statusA << " " << c.statusB << " " << c.expectedDb;
    }
}

TEST(LevelMatch, ConstantsFollowTheSampleRate)
{
    LevelMatch lm;
    lm.prepare(44100.0);
    // The lengths are 100 ms, 250 ms and 10 ms: 44100 times 0.1, 0.25 and 0.01.
    EXPECT_EQ(lm.blockLen, 4410);
    EXPECT_EQ(lm.rampLen, 11025);
    EXPECT_EQ(lm.swapRampLen, 441);
}
} // namespace
