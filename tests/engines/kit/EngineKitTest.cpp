/*
 * Checks the small shared helpers for filter coefficients, smoothing, oscillator phase and the
 * skewed sine against values worked out by hand. The phase is passed by reference and counted in
 * cycles, so a caller keeps it between calls.
 */
#include "engines/kit/EngineKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(EngineKit, CoefficientsMatchTheirClosedForms)
{
    struct Case
    {
        float value;
        double expected;
        double tolerance;
    };
    // The divisors are time constants in samples: 0.008 s at 48 kHz is 384, and 0.025 s at 44.1
    // kHz is 1102.5.
    const Case cases[] = {
        {quorvane::smoothingCoefficient(0.008f, 48000.0), 1.0 - std::exp(-1.0 / 384.0), 1e-7},
        {quorvane::smoothingCoefficient(0.025f, 44100.0), 1.0 - std::exp(-1.0 / 1102.5), 1e-7},
        {quorvane::onePoleLowPassCoefficient(6500.0f, 48000.0), 1.0 - std::exp(-40840.707 / 48000.0), 1e-6},
        {quorvane::dcBlockerPole(18.0f, 48000.0), std::exp(-2.0 * M_PI * 18.0 / 48000.0), 1e-6},
        {quorvane::onePolePole(120.0f, 96000.0), std::exp(-2.0 * M_PI * 120.0 / 96000.0), 1e-6},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, c.tolerance);

    EXPECT_EQ(quorvane::kTwoPi * 6500.0f, 40840.707f);
}

TEST(EngineKit, SmootherClosesTheGapByKEachStep)
{
    float s = 0.0f;
    quorvane::smoothToward(s, 1.0f, 0.25f);
    EXPECT_EQ(s, 0.25f);
    // The second step covers a quarter of the remaining 0.75: 0.25 + 0.1875 = 0.4375.
    quorvane::smoothToward(s, 1.0f, 0.25f);
    EXPECT_EQ(s, 0.4375f);
}

TEST(EngineKit, OscillatorGivesTheValueBeforeTheIncrementAndWraps)
{
    float phase = 0.0f;
    // Starts at -1 so that the 0 expected below proves the call wrote it.
    float value = -1.0f;
    quorvane::fillSines(&value, phase, 0.25f, 1);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(phase, 0.25f);
    quorvane::fillSines(&value, phase, 0.25f, 1);
    EXPECT_NEAR(value, 1.0f, 1e-7f);
    EXPECT_EQ(phase, 0.5f);

    phase = 0.875f;
    quorvane::advancePhase(phase, 0.125f); // reaching 1 wraps to 0
    EXPECT_EQ(phase, 0.0f);
    phase = 0.9f;
    quorvane::advancePhase(phase, 0.3f);
    // The wrap keeps the overshoot: 0.9 + 0.3 = 1.2 becomes 0.2, not 0.
    EXPECT_NEAR(phase, 0.2f, 1e-6f);
}

TEST(EngineKit, SkewedSineSpansPlusMinusOnePointOneEight)
{
    EXPECT_FLOAT_EQ(quorvane::skewedSine(1.0f), 1.18f);
    EXPECT_FLOAT_EQ(quorvane::skewedSine(-1.0f), -1.18f);
    EXPECT_EQ(quorvane::skewedSine(0.0f), 0.0f);
    // The expected values fit x + 0.18 * x * |x|: 0.5 + 0.18 * 0.25 = 0.545.
    EXPECT_FLOAT_EQ(quorvane::skewedSine(0.5f), 0.545f);
    EXPECT_FLOAT_EQ(quorvane::skewedSine(-0.5f), -0.545f);
}
} // namespace
