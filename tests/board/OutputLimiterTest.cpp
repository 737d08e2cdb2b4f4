/*
 * Checks a peak limiter with a ceiling of 0.98. Its gain drops within the very sample that would
 * exceed the ceiling, then climbs back exponentially to 1. It works in place and keeps its gain
 * between calls, so the tests depend on the order of their process calls and arm another limiter
 * where they need a fresh start.
 */
#include "board/OutputLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
OutputLimiter armed(double rate)
{
    OutputLimiter limiter;
    limiter.arm(rate);
    return limiter;
}

TEST(OutputLimiter, PassesQuietSignalsAndCatchesALonePeakAtTheCeiling)
{
    auto limiter = armed(48000.0);
    std::vector<float> left(1000, 0.5f), right(1000, -0.5f);
    limiter.process(left.data(), right.data(), 1000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], 0.5f);
        ASSERT_EQ(right[i], -0.5f);
    }

    float l[] = { 2.0f }, r[] = { 0.5f };
    limiter.process(l, r, 1);
    // The gain becomes 0.98 / 2.0 = 0.49, which also scales the quieter side: 0.5 * 0.49 = 0.245.
    EXPECT_EQ(l[0], 0.98f);
    EXPECT_EQ(r[0], 0.245f);

    float stereoL[] = { 1.96f }, stereoR[] = { 0.5f };
    // The first limiter is still recovering from 0.49, which would hide the 0.98 / 1.96 = 0.5
    // expected here.
    auto fresh = armed(48000.0);
    fresh.process(stereoL, stereoR, 1);
    EXPECT_EQ(stereoL[0], 0.98f);
    EXPECT_EQ(stereoR[0], 0.25f) << "both channels take the same gain";
}

TEST(OutputLimiter, RecoversWithAHundredMillisecondTimeConstantThenRestsAtUnity)
{
    auto limiter = armed(48000.0);
    float peak[] = { 2.0f };
    limiter.process(peak, nullptr, 1);
    const double start = limiter.gain; // 0.49

    // After one time constant (4800 samples) the gain has covered 1 - 1/e of its way back.
    std::vector<float> silence(4800, 0.0f);
    limiter.process(silence.data(), nullptr, 4800);
    const double covered = (limiter.gain - start) / (1.0 - start);
    EXPECT_NEAR(covered, 1.0 - std::exp(-1.0), 0.01 * (1.0 - std::exp(-1.0)));

    std::vector<float> more(48000, 0.0f);
    // With these samples 11 time constants have passed. The remaining gap is about 0.51 * exp(-11)
    // = 8.5e-6, just inside the snapping distance.
    limiter.process(more.data(), nullptr, 48000);
    EXPECT_EQ(limiter.gain, 1.0) << "snaps to exactly 1 within 1e-5";
}

TEST(OutputLimiter, ReArmingTakesTheNewRatesRelease)
{
    auto limiter = armed(44100.0);
    float peak[] = { 4.0f };
    limiter.process(peak, nullptr, 1);
    limiter.arm(96000.0);
    EXPECT_EQ(limiter.gain, 1.0);
    EXPECT_DOUBLE_EQ(limiter.releaseCoeff, 1.0 - std::exp(-1.0 / 9600.0));
    EXPECT_EQ(limiter.armedRate, 96000.0);

    OutputLimiter unarmed;
    // A rate of zero gives no usable time constant, so a fixed coefficient applies.
    unarmed.arm(0.0);
    EXPECT_DOUBLE_EQ(unarmed.releaseCoeff, 0.0002);
}
} // namespace
