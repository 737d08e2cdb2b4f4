/*
 * Checks a second-order filter, steered by one control value, for the resonance it gives and for
 * how it compensates loudness. The tests feed process one sample at a time with the target value
 * as second argument, and read the filter's public coefficients and state to see what the output
 * alone can't show. Coefficients are judged by turning their poles back into a frequency and a Q,
 * loudness by K-weighted power on pink noise. Each test calls prepare with a sample rate before it
 * uses a filter.
 */
#include "galdris/dsp/KWeighting.h"
#include "galdris/dsp/PickupFilter.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
using galdris::PickupFilter;

// The resonance of the filter's poles as an analog corner: frequency with the prewarping
// undone, and Q.
struct Corner
{
    double hz, q;
};

// Solves z^2 + a1 z + a2 = 0 for one pole and maps it back with the inverse bilinear transform. An
// analog pair s^2 + (w / Q) s + w^2 has |s| = w and real part -w / (2 Q), which gives Q. This
// holds only for a complex pole pair.
Corner poleCorner(const PickupFilter& f)
{
    // The discriminant is negative for resonant poles, so the root is taken of a complex number; a
    // real sqrt would give NaN.
    const std::complex<double> disc = std::sqrt(std::complex<double>(double(f.a1) * f.a1 - 4.0 * f.a2));
    const std::complex<double> z = (-double(f.a1) + disc) / 2.0;
    const double K = 2.0 * f.sampleRate;
    const std::complex<double> s = K * (z - 1.0) / (z + 1.0);
    const double w = std::abs(s);
    return { std::atan(w / K) * f.sampleRate / std::numbers::pi, w / (-2.0 * s.real()) };
}

// Pink noise from white (a three-pole approximation of -3 dB per octave).
std::vector<float> pinkNoise(size_t n, unsigned seed)
{
    const auto white = quorvane_test::uniformNoise(n, 0.5f, seed);
    std::vector<float> x(n);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = white[i];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        x[i] = static_cast<float>((b0 + b1 + b2 + w * 0.1848) * 0.25);
    }
    return x;
}

TEST(PickupFilter, PutsTheResonanceAtTheCornerOfThePickup)
{
    const struct
    {
        double rate;
        float v;
        double hz, q;
    } cases[] = {
        { 44100.0, -1.0f, 2000.0, 1.0 }, { 44100.0, 1.0f, 5000.0, 3.0 }, { 48000.0, -1.0f, 2000.0, 1.0 },
        { 48000.0, 1.0f, 5000.0, 3.0 },  { 96000.0, -1.0f, 2000.0, 1.0 }, { 96000.0, 1.0f, 5000.0, 3.0 },
        { 11025.0, 1.0f, 0.45 * 11025.0, 3.0 }, // the corner is limited to 0.45 fs
    };
    for (const auto& c : cases)
    {
        PickupFilter f;
        f.prepare(c.rate);
        f.makeCoefficients(c.v);
        const Corner corner = poleCorner(f);
        EXPECT_NEAR(corner.hz, c.hz, 1.0) << c.rate << " Hz, v " << c.v;
        EXPECT_NEAR(corner.q, c.q, 0.01) << c.rate << " Hz, v " << c.v;
        // At z = 1 the transfer function is the sum of the b's over 1 + a1 + a2, so this is the
        // gain at 0 Hz.
        const double dc = (double(f.b0) + f.b1 + f.b2) / (1.0 + f.a1 + f.a2);
        EXPECT_NEAR(dc, 1.0, 1e-5) << c.rate << " Hz, v " << c.v;
    }
}

TEST(PickupFilter, GlidesOntoItsTargetAndBackToAnExactPassThrough)
{
    PickupFilter f;
    f.prepare(48000.0);
    const auto input = quorvane_test::uniformNoise(48000 * 6, 0.3f, 5);
    for (size_t i = 0; i < input.size() / 3; ++i)
        f.process(input[i], 0.6f);
    EXPECT_EQ(f.value, 0.6f);
    // The last coefficients must be made for the target itself, not for a value just short of it,
    // or they would not equal those of the fresh filter below.
    EXPECT_EQ(f.coefValue, 0.6f);
    PickupFilter fresh;
    fresh.prepare(48000.0);
    fresh.makeCoefficients(0.6f);
    EXPECT_EQ(f.b0, fresh.b0);
    EXPECT_EQ(f.a1, fresh.a1);
    EXPECT_EQ(f.a2, fresh.a2);

    bool passing = false;
    size_t firstExact = 0;
    for (size_t i = input.size() / 3; i < input.size(); ++i)
    {
        // Taken before process, so it describes the state this sample starts from. From then on
        // the output must equal the input bit for bit.
        const bool settled = f.value == 0.0f && std::abs(f.compGain - 1.0f) < 1e-4f;
        const float y = f.process(input[i], 0.0f);
        if (settled)
        {
            ASSERT_EQ(y, input[i]) << "sample " << i;
            if (! passing)
                firstExact = i;
            passing = true;
        }
    }
    EXPECT_TRUE(passing);
    EXPECT_LT(firstExact, input.size() - 48000) << "back to the pass-through within a second";
    EXPECT_FALSE(f.active);
}

TEST(PickupFilter, KeepsTheLoudnessWithinItsCompensationRange)
{
    constexpr double rate = 48000.0;
    const auto pink = pinkNoise(static_cast<size_t>(3 * rate), 9);
    // At +1 the lifted highs of pink noise ask for more than the 6 dB the compensation may
    // take back: it holds at its limit and the rest stays audible.
    const struct
    {
        float v;
        double expectedDb, toleranceDb;
    } cases[] = { { -1.0f, 0.0, 0.3 }, { -0.5f, 0.0, 0.3 }, { 0.5f, 0.0, 0.3 }, { 1.0f, 1.95, 0.3 } };
    for (const auto& c : cases)
    {
        const float v = c.v;
        PickupFilter f;
        f.prepare(rate);
        f.set(v);
        galdris::KWeighting in, out;
        in.prepare(rate);
        out.prepare(rate);
        double powerIn = 0.0, powerOut = 0.0;
        for (size_t i = 0; i < pink.size(); ++i)
        {
            const float y = f.process(pink[i], v);
            ASSERT_GE(f.compGain, 0.5f);
            ASSERT_LE(f.compGain, 2.0f);
            const double pi = in.power(pink[i]), po = out.power(y);
            // Only the last of the three seconds is measured, which leaves the compensation two
            // seconds to settle.
            if (i >= static_cast<size_t>(2 * rate))
            {
                powerIn += pi;
                powerOut += po;
            }
        }
        EXPECT_NEAR(10.0 * std::log10(powerOut / powerIn), c.expectedDb, c.toleranceDb) << "pickup " << v;
        if (v == 1.0f)
        {
            EXPECT_NEAR(f.compGain, 0.5f, 1e-3f);
        }
    }

    // A sine on the +1 resonance is lifted more than the compensation can take back.
    PickupFilter f;
    f.prepare(rate);
    for (int i = 0; i < static_cast<int>(2 * rate); ++i)
        f.process(0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 5200.0 * i / rate)), 1.0f);
    EXPECT_NEAR(f.compGain, 0.5f, 1e-4f);
}

TEST(PickupFilter, ANonFiniteInputGivesSilenceAndResetsTheFilter)
{
    PickupFilter f;
    f.prepare(48000.0);
    const auto input = quorvane_test::uniformNoise(4800, 0.3f, 2);
    for (float x : input)
        f.process(x, -0.8f);
    // A NaN kept in a recursive filter's state would come back in each later output, so the state
    // has to be cleared as well as the sample.
    EXPECT_EQ(f.process(std::numeric_limits<float>::quiet_NaN(), -0.8f), 0.0f);
    EXPECT_EQ(f.compGain, 1.0f);
    for (float x : input)
        ASSERT_TRUE(std::isfinite(f.process(x, -0.8f)));
}
} // namespace
