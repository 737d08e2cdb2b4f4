/*
 * Checks the building blocks of a chain measurement: the test phrase, the plucked notes, the dot
 * product at a lag, the K-weighted copy and the per-band gain from summing two signals. Expected
 * values come from small cases worked out by hand or from signals whose relation is known, such as
 * a copy, an inverted copy, a delayed copy or independent noise. Output vectors are deliberately
 * handed over with old contents in places, because the functions must replace them.
 */
#include "galdris/dsp/MeasurementSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using galdris::BandValues;

TEST(MeasurementSignal, ThePhraseHasItsLengthAtEachRateAndIsTheSameOnEveryCall)
{
    struct Case
    {
        double rate;
        std::size_t samples;
    };
    // The phrase lasts 2.02 s: 48000 x 2.02 = 96960 and 44100 x 2.02 = 89082.
    for (const Case c : { Case { 48000.0, 96960u }, Case { 44100.0, 89082u } })
    {
        std::vector<float> a, b { 1.0f, 2.0f };
        galdris::makeTestSignal(a, c.rate);
        galdris::makeTestSignal(b, c.rate);
        EXPECT_EQ(a.size(), c.samples) << c.rate;
        EXPECT_EQ(a, b) << "an output vector that held samples is emptied first";
        float peak = 0.0f;
        for (float x : a)
            peak = std::max(peak, std::abs(x));
        EXPECT_GT(peak, 0.1f);
        EXPECT_LT(peak, 1.0f);
        EXPECT_EQ(a[100], 0.0f) << "the first 50 ms are silent";
    }
}

TEST(MeasurementSignal, APluckAboveHalfTheRateUsesATableOfTwo)
{
    auto plucked = [](double frequency)
    {
        // The context is built anew for each call, so every pluck starts from the same state and
        // differences between results come from the frequency alone.
        galdris::PluckContext context { 48000.0, 7u };
        std::vector<float> out;
        galdris::pluck(context, out, 10, frequency, 0.01, 0.5f);
        return out;
    };
    const auto twoValues = plucked(24000.0); // rate / f = 2
    EXPECT_EQ(twoValues.size(), 10u + 480u) << "grown with zeros to start + count";
    // The ratios here are about 1.12 and 0.5. Both are raised to the smallest table of two, which
    // is why the output equals that of 24 kHz sample for sample.
    EXPECT_EQ(plucked(43000.0), twoValues);
    EXPECT_EQ(plucked(96000.0), twoValues);
    EXPECT_NE(plucked(16000.0), twoValues) << "a table of three differs";
    // A table of two repeats with period two, its values decaying towards their mean.
    EXPECT_NE(twoValues[10], twoValues[11]);
    EXPECT_LT(std::abs(twoValues.back() - twoValues[twoValues.size() - 2]), std::abs(twoValues[10] - twoValues[11]));
}

TEST(MeasurementSignal, LagDotSumsOverlappingProductsOnly)
{
    const std::vector<float> a { 1.0f, 2.0f, 3.0f, 4.0f };
    const std::vector<float> b { 10.0f, 20.0f, 30.0f };
    // The vector that is shifted comes first: the sum runs over a[i] * b[i + lag] for i from 0 up
    // to but not including 4. At lag 1 that is 1 * 20 + 2 * 30 = 80; indices outside b are left
    // out.
    const galdris::LagDotContext all { 0, 4, b, a };
    struct Case
    {
        int lag;
        double expected;
    };
    const Case cases[] = {
        { 0, 1 * 10 + 2 * 20 + 3 * 30 },
        { 1, 1 * 20 + 2 * 30 },
        { -1, 2 * 10 + 3 * 20 + 4 * 30 },
        { 3, 0.0 },  // every b index beyond b
        { -4, 0.0 }, // every b index before b
        { 1000, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(galdris::lagDot(all, c.lag), c.expected) << c.lag;
    // Limiting i to 1 and 2 drops the first product and leaves 40 + 90 = 130.
    const galdris::LagDotContext window { 1, 3, b, a };
    EXPECT_DOUBLE_EQ(galdris::lagDot(window, 0), 2 * 20 + 3 * 30);
}

TEST(MeasurementSignal, TheKWeightedCopyBoostsHighsOverLows)
{
    auto rmsOfSine = [](double frequency)
    {
        std::vector<float> in(48000), out { 5.0f };
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * frequency * static_cast<double>(i) / 48000.0));
        auto& result = galdris::kWeightedCopy(out, in, 48000.0);
        EXPECT_EQ(&result, &out);
        EXPECT_EQ(out.size(), in.size());
        double sum = 0.0;
        // The first half second is skipped to let the filters settle. The rest holds whole periods
        // of the sines used, so the mean is steady.
        for (std::size_t i = 24000; i < out.size(); ++i)
            sum += static_cast<double>(out[i]) * out[i];
        // Multiplying the RMS by the root of two gives back the amplitude, so a unit sine that
        // passes unchanged reads 1.
        return std::sqrt(sum / 24000.0) * std::sqrt(2.0);
    };
    EXPECT_NEAR(rmsOfSine(1000.0), 1.08, 0.03) << "+0.7 dB at 1 kHz";
    EXPECT_GT(rmsOfSine(8000.0), 1.4) << "the shelf adds about 4 dB at the top";
    EXPECT_LT(rmsOfSine(30.0), 0.75) << "the high-pass takes the lowest lows";
}

TEST(MeasurementSignal, BandSummationOfThePhraseWithItselfAndOfUnrelatedNoise)
{
    std::vector<float> phrase;
    galdris::makeTestSignal(phrase, 48000.0);
    BandValues same {}, cancelled {};
    galdris::bandSummation(same, phrase, phrase, 0, 1.0f, 12000, phrase.size(), 48000.0);
    galdris::bandSummation(cancelled, phrase, phrase, 0, -1.0f, 12000, phrase.size(), 48000.0);
    for (std::size_t band = 0; band < 4; ++band)
    {
        // Two equal signals in phase have four times the power of one, against twice for their
        // powers added, and 10 log10(2) is 3.0103 dB.
        EXPECT_NEAR(same[band], 3.0103f, 0.001f) << band;
        EXPECT_LT(cancelled[band], -150.0f) << band;
    }

    // The seed is fixed so that repeated runs see the same noise. Independent signals add in
    // power, which is the 0 dB expected below; eight seconds keep the chance correlation within
    // the tolerance.
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> a(8 * 48000), b(8 * 48000);
    for (auto& x : a)
        x = normal(random);
    for (auto& x : b)
        x = normal(random);
    BandValues unrelated {};
    galdris::bandSummation(unrelated, a, b, 0, 1.0f, 12000, a.size(), 48000.0);
    for (std::size_t band = 0; band < 4; ++band)
        EXPECT_NEAR(unrelated[band], 0.0f, 0.5f) << band;

    // A copy of a that trails by 7 samples sums in phase at lag 7 only.
    std::vector<float> late(a.size(), 0.0f);
    // Leaving out the last 7 samples of the source keeps the copy inside the vector. Then late[i +
    // 7] equals a[i], and the first 7 stay zero.
    std::copy(a.begin(), a.end() - 7, late.begin() + 7);
    BandValues aligned {}, misaligned {};
    galdris::bandSummation(aligned, a, late, 7, 1.0f, 12000, a.size(), 48000.0);
    galdris::bandSummation(misaligned, a, late, 0, 1.0f, 12000, a.size(), 48000.0);
    EXPECT_NEAR(aligned[0], 3.0103f, 0.01f);
    // Seven samples at 48 kHz are about 0.146 ms, half a period near 3.4 kHz, so high frequencies
    // suffer most from the missing shift.
    EXPECT_LT(misaligned[3], 1.5f) << "7 samples apart the top band no longer adds in phase";
}
} // namespace
