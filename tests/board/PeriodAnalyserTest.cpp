/*
 * Checks period finding by autocorrelation, from its parts up to whole signals. The correlation is
 * compared with a direct sum and the peak interpolation with known vertices; then signals are
 * written to a ring and findPeriod searches its latest samples. The analyser has to be prepared
 * with a window and a longest lag first, and the second argument of findPeriod sets the shortest
 * lag considered.
 */
#include "board/PeriodAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
TEST(PeriodAnalyser, AutocorrelationEqualsBruteForce)
{
    for (int n : { 256, 1024, 2048 })
    {
        PeriodAnalyser analyser;
        analyser.prepare(n, n);
        // A longest lag as large as the window is cut to 16 less, so that some products remain in
        // every sum: 240 for a window of 256.
        ASSERT_EQ(analyser.maxLag(), n - 16);

        std::mt19937 random(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> x(static_cast<std::size_t>(n));
        for (auto& v : x)
            v = uniform(random);

        std::vector<float> r(static_cast<std::size_t>(analyser.maxLag() + 1));
        analyser.autocorrelate(x.data(), r.data());

        double energy = 0.0;
        for (float v : x)
            energy += static_cast<double>(v) * v;
        double worst = 0.0;
        for (int tau = 0; tau <= analyser.maxLag(); ++tau)
        {
            double expected = 0.0;
            // Only the n - tau overlapping pairs count. A circular correlation would add products
            // wrapped round from the other end and fail here.
            for (int j = 0; j + tau < n; ++j)
                expected += static_cast<double>(x[static_cast<std::size_t>(j)]) * x[static_cast<std::size_t>(j + tau)];
            worst = std::max(worst, std::abs(r[static_cast<std::size_t>(tau)] - expected));
        }
        // The energy equals the correlation at lag 0, its largest value, so the tolerance scales
        // with the signal.
        EXPECT_LT(worst, 1e-4 * energy) << "window " << n;
    }
}

TEST(PeriodAnalyser, ParabolicOffsetFindsTheVertexWithinHalfASample)
{
    // a, b and c are the values one step before, at and after the peak. The vertex lies at (a - c)
    // / (2 * (a - 2b + c)): for 0, 1, 0.5 that is -0.5 / -3 = 1/6. A flat triple makes the divisor
    // zero and must give 0.
    struct Case
    {
        double a, b, c, expected;
    };
    const Case cases[] = {
        { 1.0, 2.0, 1.0, 0.0 },      // symmetric
        { 0.0, 1.0, 0.5, 1.0 / 6.0 },
        { 0.5, 1.0, 0.0, -1.0 / 6.0 },
        { 0.0, 0.1, 1.0, -0.5 },     // vertex at -0.625: limited
        { 1.0, 1.0, 1.0, 0.0 },      // flat
    };
    for (const auto& c : cases)
        EXPECT_NEAR(parabolicOffset(c.a, c.b, c.c), c.expected, 1e-12) << c.a << " " << c.b << " " << c.c;
}

// A 200 Hz tone at 12 kHz (period 60 samples) under a sub-octave of growing level: the
// peak at the period weakens to (1 - a^2) / (1 + a^2) while the one at twice the period
// stays at 1.
TEST(PeriodAnalyser, KeyMaximumThresholdAndOctaveCheckPickThePeriod)
{
    struct Case
    {
        double subOctave;
        double expectedPeriod;
        const char* why;
    };
    // By the formula above, the peak at the period is about 0.980 for a level of 0.1, 0.950 for
    // 0.16 and 0.835 for 0.3.
    const Case cases[] = {
        { 0.0, 60.0, "pure tone" },
        { 0.1, 60.0, "octave peak clearer by less than the margin" },
        { 0.16, 120.0, "octave peak clearer by more than the margin" },
        { 0.3, 120.0, "period peak below the threshold" },
    };
    for (const auto& c : cases)
    {
        PeriodAnalyser analyser;
        analyser.prepare(2048, 858);
        SampleRing ring;
        ring.prepare(16384);
        // Twice the window length is written, so no zeros from before the first sample enter the
        // analysis.
        for (int i = 0; i < 4096; ++i)
        {
            const double phase = 2.0 * std::numbers::pi * 200.0 * i / 12000.0;
            ring.write(static_cast<float>(0.5 * std::sin(phase) + 0.5 * c.subOctave * std::sin(phase / 2.0 + 0.4)));
        }
        const auto estimate = analyser.findPeriod(ring, 2);
        ASSERT_TRUE(estimate.found) << c.why;
        EXPECT_NEAR(estimate.period, c.expectedPeriod, 0.05) << c.why;
        EXPECT_GT(estimate.clarity, 0.9) << c.why;
        EXPECT_LE(estimate.clarity, 1.0) << c.why;
    }
}

TEST(PeriodAnalyser, SilenceAndNoiseFindNoPeriod)
{
    PeriodAnalyser analyser;
    analyser.prepare(2048, 858);
    SampleRing ring;
    ring.prepare(16384);
    EXPECT_FALSE(analyser.findPeriod(ring, 2).found) << "nothing written";
    for (int i = 0; i < 4096; ++i)
        ring.write(1e-12f);
    EXPECT_FALSE(analyser.findPeriod(ring, 2).found) << "energy below the floor";

    // A ramp never returns below zero after lag 0.
    for (int i = 0; i < 4096; ++i)
        ring.write(static_cast<float>(i) / 4096.0f);
    EXPECT_FALSE(analyser.findPeriod(ring, 2).found) << "no lobe after lag 0";
}

TEST(PeriodAnalyser, MinimumLagSkipsShorterPeriods)
{
    PeriodAnalyser analyser;
    analyser.prepare(1024, 267);
    SampleRing ring;
    ring.prepare(8192);
    for (int i = 0; i < 2048; ++i)
        ring.write(static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 8.0)));
    const auto free = analyser.findPeriod(ring, 2);
    ASSERT_TRUE(free.found);
    EXPECT_NEAR(free.period, 8.0, 0.05);
    const auto limited = analyser.findPeriod(ring, 20);
    ASSERT_TRUE(limited.found);
    // The tone repeats at 8, 16, 24 and so on, all with peaks of similar height. A minimum of 20
    // rules out the first two, so the result is a multiple of the true period.
    EXPECT_NEAR(limited.period, 24.0, 0.05) << "the first key maximum at or beyond lag 19";
}
} // namespace
