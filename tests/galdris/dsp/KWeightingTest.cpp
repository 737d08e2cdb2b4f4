/*
 * Checks the two-stage K-weighting filter in three ways. The coefficients are compared with fixed
 * figures at 48 kHz and with a second construction of the high-pass at three rates. The pair is
 * then run over sines through weightedGainDb, which turns the filtered power into a gain in dB
 * that can be compared between rates. Last, the filter memory is filled and cleared.
 */
#include "galdris/dsp/KWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using galdris::Biquad;
using galdris::KWeighting;

TEST(KWeighting, CoefficientsAt48kHzMatchTheReferenceTable)
{
    Biquad shelf, highPass;
    galdris::kWeighting(48000.0, shelf, highPass);
    const struct
    {
        double value, expected;
        const char* name;
    } cases[] = {
        { shelf.b0, 1.5293049, "shelf b0" },     { shelf.b1, -2.6361232, "shelf b1" },
        { shelf.b2, 1.1584849, "shelf b2" },     { shelf.a1, -1.6537779, "shelf a1" },
        { shelf.a2, 0.7054445, "shelf a2" },     { highPass.b0, 0.9950299, "high-pass b0" },
        { highPass.b1, -1.9900599, "high-pass b1" }, { highPass.b2, 0.9950299, "high-pass b2" },
        { highPass.a1, -1.9900475, "high-pass a1" }, { highPass.a2, 0.9900723, "high-pass a2" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, 1e-7) << c.name;
}

TEST(KWeighting, HighPassFormOfTheCookbookBiquadIsTheSecondStage)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Biquad shelf, highPass;
        galdris::kWeighting(rate, shelf, highPass);
        // The general shelf builder, given these constants and a zero fourth argument, has to land
        // on the high-pass that kWeighting writes, so the two code paths cannot drift apart at any
        // of the three rates.
        const Biquad b = galdris::shelfBiquad(rate, 38.13547087602441, 0.5003270373238773, 0.0, false);
        for (const auto& [x, y] : { std::pair { b.b0, highPass.b0 }, { b.b1, highPass.b1 }, { b.b2, highPass.b2 },
                                   { b.a1, highPass.a1 }, { b.a2, highPass.a2 } })
            EXPECT_NEAR(x, y, 1e-12) << rate;
    }
}

// Gain in dB of the pair on a steady sine, from its K-weighted power.
double weightedGainDb(double rate, double frequency)
{
    KWeighting k;
    k.prepare(rate);
    // One second is run and thrown away so the start-up transient stays out of the sum. The second
    // one is measured; as the tests use whole-number frequencies, it holds whole periods.
    const int settle = static_cast<int>(rate), count = static_cast<int>(rate);
    double sum = 0.0;
    for (int i = 0; i < settle + count; ++i)
    {
        const double p = k.power(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
        if (i >= settle)
            sum += p;
    }
    // A unit sine has a mean square of 0.5, so dividing by it makes an unchanged signal read 0 dB.
    // A mean power of 0.25 would read 10 log10(0.5), about -3 dB.
    return 10.0 * std::log10(sum / count / 0.5);
}

TEST(KWeighting, WeightsTheSameAtEveryRate)
{
    // The high-pass takes the low end away, the shelf lifts the top by almost 4 dB; the
    // middle stays near unity. Below the top octave every rate weights alike.
    const struct
    {
        double frequency, lowDb, highDb;
    } cases[] = { { 997.0, 0.3, 0.6 }, { 20.0, -15.0, -12.0 }, { 100.0, -1.5, 0.0 }, { 15000.0, 3.7, 4.1 } };
    for (const auto& c : cases)
    {
        const double reference = weightedGainDb(48000.0, c.frequency);
        EXPECT_GT(reference, c.lowDb) << c.frequency;
        EXPECT_LT(reference, c.highDb) << c.frequency;
        // The 15 kHz row is held to its bounds at 48 kHz only; the comparison between rates is
        // kept to the rows below 10 kHz.
        if (c.frequency < 10000.0)
        {
            for (const double rate : { 44100.0, 96000.0 })
                EXPECT_NEAR(weightedGainDb(rate, c.frequency), reference, 0.02) << rate << " " << c.frequency;
        }
    }
}

TEST(KWeighting, ClearEmptiesTheMemoryOfBothStages)
{
    KWeighting k;
    k.prepare(48000.0);
    for (int i = 0; i < 100; ++i)
        k.power(i % 2 ? 0.5 : -0.5);
    // Without this the zero checks below would also pass on a filter that had stored nothing.
    ASSERT_NE(k.memorySum(), 0.0);
    k.clear();
    EXPECT_EQ(k.shelf.z1, 0.0);
    EXPECT_EQ(k.shelf.z2, 0.0);
    EXPECT_EQ(k.highPass.z1, 0.0);
    EXPECT_EQ(k.highPass.z2, 0.0);
}
} // namespace
