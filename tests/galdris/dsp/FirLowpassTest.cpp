/*
 * Checks a low-pass filter that designs its own taps and then filters blocks in place. The figures
 * that design reports are checked first and then confirmed by measuring sines through process.
 * Further tests compare processing in pieces with a direct convolution, cover the state in which
 * the filter passes its input through, and check that process allocates no memory. Calling design
 * again clears the history, which the sine test relies on between frequencies.
 */
#include "galdris/dsp/FirLowpass.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Both values are in Hz. The stop edge is half the lower of the two rates in a conversion: 24000
// for a 48 kHz model, 8000 for 16 kHz, 22050 for a 44.1 kHz host.
struct DesignCase
{
    double rate;
    double stopEdge;
};

// Designs the stream resampler asks for: before converting down to a 48 kHz model from 96, 88.2
// and 192 kHz hosts and to a 16 kHz model from a 44.1 kHz host; after a 96 kHz network whose
// host runs at 44.1 kHz.
constexpr DesignCase designs[] = {{96000, 24000}, {88200, 24000}, {192000, 24000}, {44100, 8000}, {96000, 22050}};

// Amplitude of a sine of this frequency after the filter, from its steady-state output.
double sineGain(galdris::FirLowpass& filter, double frequency)
{
    // The history starts as zeros, so the first taps.size() outputs are still building up; the
    // 8192 after them are measured.
    const int length = static_cast<int>(filter.taps.size()) + 8192;
    std::vector<float> signal(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * frequency * i / filter.rate));
    filter.process(signal.data(), length);
    // Least-squares fit of a sine and a cosine at the frequency to the settled part.
    double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
    for (int i = static_cast<int>(filter.taps.size()); i < length; ++i)
    {
        const double phase = 2.0 * M_PI * frequency * i / filter.rate;
        const double s = std::sin(phase);
        const double c = std::cos(phase);
        const double y = signal[static_cast<size_t>(i)];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    // Solves the two normal equations of the fit. The sc term is needed because the sine and
    // cosine are not orthogonal over a part period. The hypotenuse of both coefficients ignores
    // phase, so the filter's delay does not affect the gain.
    const double det = ss * cc - sc * sc;
    return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
}

TEST(FirLowpass, DesignsOddSymmetricUnityGainTapsThatMeetTheFigures)
{
    for (const auto& d : designs)
    {
        galdris::FirLowpass filter;
        filter.design(d.rate, d.stopEdge);
        ASSERT_TRUE(filter.inUse());
        const auto n = filter.taps.size();
        EXPECT_EQ(n % 2, 1u);
        EXPECT_LE(n, 8193u);
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_EQ(filter.taps[i], filter.taps[n - 1 - i]) << "tap " << i;
            sum += filter.taps[i];
        }
        // The sum of the taps is the gain at 0 Hz.
        EXPECT_NEAR(sum, 1.0, 1e-5);
        // A stop edge of 24000 would allow 21950 and is capped at 20000, while 8000 gives 5950.
        EXPECT_DOUBLE_EQ(filter.passEdge, std::min(d.stopEdge - 2050.0, 20000.0));
        EXPECT_GE(filter.attenuationDb, 105.0);
        EXPECT_LE(filter.rippleDb, 0.001);
        EXPECT_EQ(filter.history, std::vector<float>(2 * n, 0.0f));
        EXPECT_EQ(filter.position, 0);
    }
}

TEST(FirLowpass, FilteredSinesShowThePassbandAndStopband)
{
    for (const auto& d : designs)
    {
        galdris::FirLowpass filter;
        filter.design(d.rate, d.stopEdge);
        for (double f : {1000.0, 0.5 * filter.passEdge, filter.passEdge})
        {
            // Designing again empties the history, so the tail of the previous sine cannot leak
            // into this measurement.
            filter.design(d.rate, d.stopEdge);
            EXPECT_NEAR(20.0 * std::log10(sineGain(filter, f)), 0.0, 0.002) << d.rate << " Hz, " << f << " Hz";
        }
        for (double f : {d.stopEdge, d.stopEdge + 1234.5, 0.45 * d.rate})
        {
            filter.design(d.rate, d.stopEdge);
            EXPECT_LT(20.0 * std::log10(sineGain(filter, f)), -104.0) << d.rate << " Hz, " << f << " Hz";
        }
    }
}

TEST(FirLowpass, ProcessingInPiecesIsTheDirectConvolution)
{
    galdris::FirLowpass filter;
    filter.design(96000, 24000);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    // Random lengths from 1 to 700 put the joins at uneven places, so history and position must
    // carry over correctly between calls.
    std::uniform_int_distribution<int> piece(1, 700);
    std::vector<float> input(20000);
    for (auto& x : input)
        x = noise(random);
    auto output = input;
    for (size_t offset = 0; offset < output.size();)
    {
        const auto n = std::min<size_t>(static_cast<size_t>(piece(random)), output.size() - offset);
        filter.process(output.data() + offset, static_cast<int>(n));
        offset += n;
    }
    const auto& taps = filter.taps;
    for (size_t i = 0; i < input.size(); i += 7)
    {
        double expected = 0.0;
        for (size_t k = 0; k < taps.size() && k <= i; ++k)
            expected += static_cast<double>(taps[k]) * input[i - k];
        ASSERT_NEAR(output[i], expected, 2e-5) << "sample " << i;
    }
}

TEST(FirLowpass, PassEdgeAtOrBelowZeroLeavesTheFilterOutOfUse)
{
    // The pass edge lies 2050 Hz below the stop edge, so 2050 is the boundary case that gives
    // exactly 0. Each case starts from a working filter to show that its taps and history are
    // dropped.
    for (double stopEdge : {2050.0, 1500.0, 0.0, -100.0})
    {
        galdris::FirLowpass filter;
        filter.design(48000, 24000);
        ASSERT_TRUE(filter.inUse());
        filter.design(48000, stopEdge);
        EXPECT_FALSE(filter.inUse()) << stopEdge;
        EXPECT_TRUE(filter.history.empty());
        EXPECT_EQ(filter.position, 0);
        std::vector<float> samples{0.5f, -0.25f};
        filter.process(samples.data(), 2);
        EXPECT_EQ(samples, (std::vector<float>{0.5f, -0.25f})) << "a filter out of use passes its input";
    }
}

TEST(FirLowpass, ProcessingAllocatesNothing)
{
    galdris::FirLowpass filter;
    filter.design(192000, 24000);
    std::vector<float> block(512, 0.1f);
    // The design runs before the guarded call, so process has to manage with the buffers that
    // design has already sized.
    EXPECT_NO_ALLOCATION(filter.process(block.data(), 512));
}
} // namespace
