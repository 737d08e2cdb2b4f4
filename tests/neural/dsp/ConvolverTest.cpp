/*
 * Compares the convolver with a plain sum of products in double precision, and with cases whose
 * output is known beforehand, such as an impulse. Noise and block lengths come from seeded
 * generators, so a failing case can be repeated. The convolver carries its history from one
 * process call to the next, so blocks must be fed in order, and a convolver that is used for a
 * second signal is reset first. Other tests cover separate channels, in-place output, memory
 * allocation and empty responses.
 */
#include "neural/dsp/Convolver.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using Responses = std::vector<std::vector<float>>;

// Gaussian noise with a standard deviation of 0.3. A positive decaySamples multiplies it by a
// falling exponential that reaches about 0.37 at that sample; 0 leaves the level constant.
std::vector<float> noise(std::size_t n, unsigned seed, float decaySamples = 0.0f)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = gauss(random) * (decaySamples > 0.0f ? std::exp(-static_cast<float>(i) / decaySamples) : 1.0f);
    return v;
}

// Block lengths: fixed, or drawn at random (seeded) between 1 and maxLength.
std::vector<int> blockPattern(std::size_t total, int fixed, int maxLength, unsigned seed)
{
    std::mt19937 random(seed);
    // Fixed patterns pass a maxLength of 0, and a distribution from 1 to 0 would be undefined,
    // hence the lower bound of 1.
    std::uniform_int_distribution<int> length(1, std::max(1, maxLength));
    std::vector<int> blocks;
    for (std::size_t done = 0; done < total;)
    {
        // The last block is cut to what is left, so the lengths add up to exactly total: 777
        // samples in blocks of 64 give twelve full blocks and one of 9.
        const int n = static_cast<int>(std::min<std::size_t>(fixed > 0 ? fixed : length(random), total - done));
        blocks.push_back(n);
        done += static_cast<std::size_t>(n);
    }
    return blocks;
}

// Feeds the input block by block and joins the outputs. It passes the address of a single channel
// pointer, so it is for convolvers with one channel only.
std::vector<float> render(neural::Convolver& convolver, const std::vector<float>& input, const std::vector<int>& blocks)
{
    std::vector<float> out(input.size());
    std::size_t at = 0;
    for (int n : blocks)
    {
        float* channel = out.data() + at;
        convolver.process(input.data() + at, &channel, n);
        at += static_cast<std::size_t>(n);
    }
    return out;
}

// Output sample n of the convolution, the sum of h[k] * x[n - k]. The sum stops after n + 1 terms
// at the latest, so n - k cannot go below 0 and the input before the start counts as silence: with
// 5 taps, n = 2 adds three products.
double directSample(const std::vector<float>& h, const std::vector<float>& x, std::size_t n)
{
    double sum = 0.0;
    const std::size_t last = std::min(n + 1, h.size());
    for (std::size_t k = 0; k < last; ++k)
        sum += static_cast<double>(h[k]) * static_cast<double>(x[n - k]);
    return sum;
}

TEST(Convolver, EqualsDirectConvolutionForAnyLengthAndBlockPattern)
{
    struct Pattern
    {
        const char* name;
        int fixed;     // 0: random lengths
        int maxLength; // for random lengths
    };
    const Pattern patterns[] = {{"blocks of 64", 64, 0}, {"random up to 700", 0, 700}, {"random up to 9", 0, 9}};

    for (std::size_t taps : {1u, 63u, 64u, 65u, 1000u, 24000u, 96000u})
    {
        // The decay is a quarter of the length, so the envelope is still about e^-4, or 0.018, at
        // the last tap. That keeps the late partitions loud enough for an error in them to exceed
        // the tolerance.
        const auto h = noise(taps, static_cast<unsigned>(taps), static_cast<float>(taps) / 4.0f);
        // Long enough for the input to pass through every partition and out of the last one.
        const std::size_t length = taps + 3 * neural::Convolver::largestPartition + 777;
        const auto x = noise(length, 1234u + static_cast<unsigned>(taps));

        // Each output sample costs a whole response in the reference, so long responses are
        // checked densely at the start and at a prime stride after; a missing or misplaced
        // partition spoils nearly every sample past its offset.
        std::vector<std::size_t> checked;
        // Only the responses of 24000 and 96000 taps are thinned out; shorter ones are compared at
        // every sample.
        const std::size_t stride = taps > 5000 ? 53 : 1;
        for (std::size_t n = 0; n < length; n += (n < 600 ? 1 : stride))
            checked.push_back(n);
        std::vector<double> expected;
        double peak = 0.0;
        for (std::size_t n : checked)
        {
            expected.push_back(directSample(h, x, n));
            peak = std::max(peak, std::abs(expected.back()));
        }

        neural::Convolver convolver({h});
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE(testing::Message() << taps << " taps, " << pattern.name);
            // One convolver plays all three patterns, so the tail of the previous run must be gone
            // before the next one starts.
            convolver.reset();
            const auto y = render(convolver, x, blockPattern(length, pattern.fixed, pattern.maxLength, 99u));
            double worst = 0.0;
            std::size_t worstAt = 0;
            for (std::size_t i = 0; i < checked.size(); ++i)
            {
                const double error = std::abs(y[checked[i]] - expected[i]);
                if (error > worst)
                {
                    worst = error;
                    worstAt = checked[i];
                }
            }
            // The tolerance follows the loudest reference sample, as float rounding grows with the
            // level: a peak of 2 allows an error of 2e-5.
            EXPECT_LE(worst, 1e-5 * peak) << "at sample " << worstAt << ", peak " << peak;
        }
    }
}

TEST(Convolver, UnitResponseReturnsTheInputBitExactly)
{
    neural::Convolver convolver(Responses{{1.0f}});
    const auto x = noise(5000, 7u);
    const auto y = render(convolver, x, blockPattern(x.size(), 0, 300, 5u));
    // Multiplying by 1.0f is exact, whereas a trip through a transform would round, so a
    // comparison of the bytes is possible and stricter than a tolerance.
    EXPECT_EQ(std::memcmp(x.data(), y.data(), sizeof(float) * x.size()), 0);
}

// The response is long but only its first tap sounds, so output n must be input n. Even one sample
// of delay would leave differences about as large as the noise itself, far above 1e-6.
TEST(Convolver, LongResponseWithOnlyTapZeroHasNoDelay)
{
    std::vector<float> h(96000, 0.0f);
    h[0] = 1.0f;
    neural::Convolver convolver({h});
    const auto x = noise(96000 + 20000, 8u);
    const auto y = render(convolver, x, blockPattern(x.size(), 0, 1000, 6u));
    float worst = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::abs(y[i] - x[i]));
    EXPECT_LE(worst, 1e-6f);
}

TEST(Convolver, ChannelsPlayTheirOwnResponses)
{
    // Right is shorter (zero-padded to the left's length) and delayed past the direct head.
    std::vector<float> left = noise(3000, 21u, 500.0f);
    std::vector<float> right(1500, 0.0f);
    // With these two taps the right output is -0.5 * x[n - 700] + 0.25 * x[n - 1499], and so
    // silent for the first 700 samples.
    right[700] = -0.5f;
    right[1499] = 0.25f;
    neural::Convolver convolver({left, right});
    ASSERT_EQ(convolver.numChannels(), 2);
    // The common length is that of the longest response.
    EXPECT_EQ(convolver.length(), 3000);

    const auto x = noise(12000, 22u);
    std::vector<float> outLeft(x.size()), outRight(x.size());
    // 12000 is a multiple of 100, so the last block ends exactly at the end of the buffers.
    for (std::size_t at = 0; at < x.size(); at += 100)
    {
        float* outs[] = {outLeft.data() + at, outRight.data() + at};
        convolver.process(x.data() + at, outs, 100);
    }
    for (std::size_t n = 0; n < x.size(); n += 7)
    {
        ASSERT_NEAR(outLeft[n], directSample(left, x, n), 2e-5) << n;
        ASSERT_NEAR(outRight[n], directSample(right, x, n), 2e-6) << n;
    }
}

TEST(Convolver, InputMayBeTheFirstOutput)
{
    const auto h = noise(2000, 31u, 300.0f);
    const auto x = noise(10000, 32u);
    neural::Convolver separate({h});
    neural::Convolver inPlace({h});
    // Both runs draw their block lengths from seed 3. With the same blocks the same arithmetic is
    // expected, which allows an exact comparison below.
    const auto expected = render(separate, x, blockPattern(x.size(), 0, 200, 3u));
    auto buffer = x;
    std::size_t at = 0;
    for (int n : blockPattern(x.size(), 0, 200, 3u))
    {
        // Input and output are the same memory, so process must have taken in the samples before
        // it writes over them.
        float* out = buffer.data() + at;
        inPlace.process(out, &out, n);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(buffer, expected);
}

TEST(Convolver, ResetForgetsThePast)
{
    const auto h = noise(24000, 41u, 4000.0f);
    neural::Convolver convolver({h});
    const auto loud = noise(30000, 42u);
    // Leaves the convolver full of noise, with up to 24000 samples of tail still to come. Any part
    // of it that survived the reset would add to the impulse response below.
    render(convolver, loud, blockPattern(loud.size(), 64, 0, 1u));
    convolver.reset();

    std::vector<float> impulse(30000, 0.0f);
    impulse[0] = 1.0f;
    const auto y = render(convolver, impulse, blockPattern(impulse.size(), 0, 500, 2u));
    for (std::size_t n = 0; n < h.size(); ++n)
        ASSERT_NEAR(y[n], h[n], 1e-6f) << n;
    // Past the last tap nothing may sound, which also catches leftovers that would appear later
    // than the response itself.
    for (std::size_t n = h.size(); n < y.size(); ++n)
        ASSERT_NEAR(y[n], 0.0f, 1e-6f) << n;
}

TEST(Convolver, ProcessAllocatesNothing)
{
    neural::Convolver convolver({noise(96000, 51u, 9000.0f), noise(96000, 52u, 9000.0f)});
    const auto x = noise(20000, 53u);
    std::vector<float> left(x.size()), right(x.size());
    const auto blocks = blockPattern(x.size(), 0, 600, 4u);
    // The signals, buffers and block lengths are made beforehand, so only process and reset can
    // allocate inside the guard.
    auto run = [&] {
        std::size_t at = 0;
        for (int n : blocks)
        {
            float* outs[] = {left.data() + at, right.data() + at};
            convolver.process(x.data() + at, outs, n);
            at += static_cast<std::size_t>(n);
        }
        convolver.reset();
    };
    EXPECT_NO_ALLOCATION(run());
}

TEST(Convolver, RefusesAnEmptyResponse)
{
    // The two cases differ: the first has no channels at all, the second has one channel without
    // taps.
    EXPECT_THROW(neural::Convolver(Responses{}), std::invalid_argument);
    EXPECT_THROW(neural::Convolver(Responses{{}}), std::invalid_argument);
}
} // namespace
