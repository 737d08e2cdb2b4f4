/*
 * Drives the container with a callback in the inner-rate domain and checks what comes back at the
 * outer rate: sample count, timing, fidelity, allocation and silence. A container gets its inner
 * rate on construction and its outer rate and largest block from reset, which comes before process
 * wherever sound is expected. The helper run feeds a whole signal through a fresh container in
 * chosen block sizes, so two runs share no state and can be compared sample for sample. Most
 * checks repeat over one table of rate pairs.
 */
#include "neural/dsp/ResamplingContainer.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct RatePair
{
    double inner;
    double outer;
};

// Covers conversion in both directions, plain 2:1 and 4:1 ratios, awkward ones such as 48000 to
// 44100, and a pair only half a hertz apart, where the two sample grids slide past each other very
// slowly.
constexpr RatePair pairs[] = {{48000, 44100}, {44100, 48000}, {96000, 48000},  {48000, 96000},
                              {48000, 88200}, {88200, 48000}, {48000, 192000}, {192000, 48000},
                              {22050, 44100}, {32000, 48000}, {48000, 48000.5}};

// An identity callback: whatever differs between input and output then comes from the resampling
// alone. It handles channel 0 only, so callers pass one channel.
void copyThrough(float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); }

// Runs input through a fresh container in blocks drawn from `blockSizes`, cycling.
std::vector<float> run(const RatePair& rates, int maxBlock, const std::vector<float>& input,
                       const std::vector<int>& blockSizes)
{
    // A new container for each call means no filter history carries over from an earlier run. The
    // sizes in blockSizes must be positive and the list not empty, or the loop below could not
    // advance.
    neural::ResamplingContainer container(rates.inner);
    container.reset(rates.outer, maxBlock);
    std::vector<float> output(input.size());
    size_t offset = 0;
    for (size_t b = 0; offset < input.size(); ++b)
    {
        // The last block is cut to what is left: 6000 samples in blocks of 512 give eleven full
        // blocks and one of 368.
        const auto n = std::min<size_t>(static_cast<size_t>(blockSizes[b % blockSizes.size()]),
                                        input.size() - offset);
        // process takes pointers to non-const samples, hence the cast; the input vector itself
        // stays const to the callers, who reuse it across runs.
        float* in = const_cast<float*>(input.data()) + offset;
        float* out = output.data() + offset;
        container.process(&in, &out, static_cast<int>(n), copyThrough);
        offset += n;
    }
    return output;
}

// The same seed gives the same sizes again within a build, so a failure can be repeated. Sizes run
// from 1 to maxBlock inclusive, and run cycles through the 64 of them.
std::vector<int> randomBlocks(unsigned seed, int maxBlock)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> size(1, maxBlock);
    std::vector<int> blocks(64);
    for (auto& b : blocks)
        b = size(random);
    return blocks;
}

TEST(ResamplingContainer, ReturnsEveryRequestedSampleInBoundedChunks)
{
    for (const auto& rates : pairs)
    {
        constexpr int maxBlock = 300;
        neural::ResamplingContainer container(rates.inner);
        container.reset(rates.outer, maxBlock);
        // Inner samples per outer sample: 96000 over 48000 gives 2, so 300 outer samples need
        // about 600 inner ones.
        const double ratio = rates.inner / rates.outer;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> size(1, maxBlock);
        std::vector<float> input(maxBlock, 0.5f);
        std::vector<float> output(maxBlock);
        // Both totals live outside the call loop, so a small error per call would add up over the
        // 400 calls and break the tolerance of 2 samples.
        long outerTotal = 0;
        long innerTotal = 0;
        for (int call = 0; call < 400; ++call)
        {
            const int n = size(random);
            // NaN marks samples that process has not written. The checks below rely on it to find
            // both gaps before n and writes past it.
            std::fill(output.begin(), output.end(), std::numeric_limits<float>::quiet_NaN());
            int largestChunk = 0;
            int chunks = 0;
            auto counting = [&](float** in, float** out, int count) {
                largestChunk = std::max(largestChunk, count);
                ++chunks;
                innerTotal += count;
                copyThrough(in, out, count);
            };
            float* in = input.data();
            float* out = output.data();
            container.process(&in, &out, n, counting);
            outerTotal += n;

            // Blocks within maxBlock may reach the callback once at most. Zero calls are allowed
            // too, since a very short block may not complete an inner sample when the inner rate
            // is lower.
            ASSERT_LE(chunks, 1);
            // The bound follows the block actually asked for, not maxBlock. At ratio 2 and n = 10
            // it is 28; below ratio 1 it is n + 8.
            ASSERT_LE(largestChunk, static_cast<int>(std::ceil(n * std::max(ratio, 1.0))) + 8)
                << rates.inner << " / " << rates.outer << ", n " << n;
            ASSERT_TRUE(std::all_of(output.begin(), output.begin() + n, [](float x) { return std::isfinite(x); }))
                << "every one of the n samples is written";
            ASSERT_TRUE(std::all_of(output.begin() + n, output.end(), [](float x) { return std::isnan(x); }))
                << "nothing past n is touched";
            // The inner stream keeps pace with the outer one: no drift, no backlog.
            ASSERT_NEAR(static_cast<double>(innerTotal), outerTotal * ratio, 2.0);
        }
    }
}

TEST(ResamplingContainer, BlockLongerThanTheMaximumIsSplitNotOverrun)
{
    neural::ResamplingContainer container(48000);
    container.reset(44100, 64);
    std::vector<float> input(1000, 0.25f);
    std::vector<float> output(1000, std::numeric_limits<float>::quiet_NaN());
    int largestChunk = 0;
    auto counting = [&](float** in, float** out, int count) {
        largestChunk = std::max(largestChunk, count);
        copyThrough(in, out, count);
    };
    float* in = input.data();
    float* out = output.data();
    // A request of 1000 samples against a declared maximum of 64. The callback may run several
    // times here, but each chunk has to fit the size the container itself announces.
    container.process(&in, &out, 1000, counting);
    EXPECT_LE(largestChunk, container.maxInnerChunk());
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float x) { return std::isfinite(x); }));
    // By the last sample the start-up transient has passed, so a constant input has to come back
    // at its own level.
    EXPECT_NEAR(output.back(), 0.25f, 1e-4f);
}

TEST(ResamplingContainer, OutputDoesNotDependOnTheBlockPattern)
{
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> input(6000);
    for (auto& x : input)
        x = noise(random);
    for (const auto& rates : pairs)
    {
        // Comparison is by exact float equality, so even a rounding difference caused by where a
        // block ends would fail.
        const auto reference = run(rates, 512, input, {512});
        EXPECT_EQ(run(rates, 512, input, {1}), reference) << rates.inner << " / " << rates.outer;
        EXPECT_EQ(run(rates, 512, input, randomBlocks(11, 512)), reference) << rates.inner << " / " << rates.outer;
        // This run also lowers the maximum given to reset, so the result may depend on neither the
        // block sizes nor the declared limit.
        EXPECT_EQ(run(rates, 37, input, randomBlocks(12, 37)), reference) << rates.inner << " / " << rates.outer;
    }
}

TEST(ResamplingContainer, ImpulsePeaksAtTheLatencyWhereverItArrives)
{
    for (const auto& rates : pairs)
    {
        neural::ResamplingContainer probe(rates.inner);
        probe.reset(rates.outer, 128);
        const int latency = probe.latency();
        ASSERT_GT(latency, 0);
        // One stream, impulses 611 samples apart: 611 shares no factor with the period of the
        // two sample grids at these rates (147, 160, 320, 441, ... outer samples), so the
        // impulses meet 97 different phases between the grids.
        constexpr int spacing = 611;
        // The loops start at impulse 1, leaving 611 silent samples first, and the extra spacing in
        // the length gives the last impulse a full window too.
        constexpr int impulses = 97;
        std::vector<float> input(static_cast<size_t>((impulses + 1) * spacing), 0.0f);
        for (int i = 1; i <= impulses; ++i)
            input[static_cast<size_t>(i * spacing)] = 1.0f;
        const auto output = run(rates, 128, input, randomBlocks(static_cast<unsigned>(latency), 128));
        for (int i = 1; i <= impulses; ++i)
        {
            const auto from = output.begin() + i * spacing;
            // Compares magnitudes, so a negative peak counts as well. The window is one spacing
            // long, which requires the latency to stay below 611 samples.
            const auto peak = std::max_element(from, from + spacing,
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            ASSERT_EQ(peak - from, latency) << rates.inner << " / " << rates.outer << ", impulse " << i;
        }
    }
}

TEST(ResamplingContainer, SineThroughAnIdentityCallbackIsTheInputDelayed)
{
    for (const auto& rates : pairs)
    {
        neural::ResamplingContainer probe(rates.inner);
        probe.reset(rates.outer, 256);
        const int latency = probe.latency();
        std::vector<float> input(16000);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<float>(0.8 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / rates.outer));
        const auto output = run(rates, 256, input, randomBlocks(5, 256));
        double error = 0.0;
        double signal = 0.0;
        // Skips the start-up part and keeps k - latency from going below zero.
        for (size_t k = 2000; k < output.size(); ++k)
        {
            const double expected = input[k - static_cast<size_t>(latency)];
            error += (output[k] - expected) * (output[k] - expected);
            signal += expected * expected;
        }
        // The ratio is of energies, so -80 dB means the error holds less than one part in 10^8 of
        // the signal's energy.
        EXPECT_LT(10.0 * std::log10(error / signal), -80.0) << rates.inner << " / " << rates.outer;
    }
}

TEST(ResamplingContainer, LatencyStaysWithinAMillisecondAt44And48Kilohertz)
{
    for (const auto& rates : pairs)
    {
        neural::ResamplingContainer container(rates.inner);
        container.reset(rates.outer, 512);
        std::printf("inner %.1f Hz, outer %.1f Hz: latency %d samples\n", rates.inner, rates.outer,
                    container.latency());
        if ((rates.inner == 44100 && rates.outer == 48000) || (rates.inner == 48000 && rates.outer == 44100))
        {
            // 48 samples are one millisecond at 48000 Hz. The other pairs are only printed, not
            // held to a limit.
            EXPECT_LE(container.latency(), 48);
        }
    }
}

TEST(ResamplingContainer, ProcessingAllocatesNothing)
{
    neural::ResamplingContainer container(48000);
    container.reset(44100, 512);
    std::vector<float> input(512, 0.1f);
    std::vector<float> output(512);
    float* in = input.data();
    float* out = output.data();
    float gain = 0.5f;
    auto network = [&gain](float** i, float** o, int n) {
        for (int k = 0; k < n; ++k)
            o[0][k] = gain * i[0][k];
    };
    // Buffers, container and callback exist before the guarded block, so just the process calls
    // are measured. The very first call is inside it, which also catches storage that would be set
    // up lazily.
    EXPECT_NO_ALLOCATION({
        for (int n : {512, 1, 77, 300, 512})
            container.process(&in, &out, n, network);
    });
}

TEST(ResamplingContainer, IsSilentWithoutUsableRates)
{
    struct Case
    {
        double inner;
        double outer; // <= 0: never reset
        bool reset;
    };
    // Three ways to lack a rate: no reset at all, an outer rate of 0, and an inner rate of 0. In
    // the first case 44100 never reaches the container, because reset is false.
    for (const auto& c : {Case{48000, 44100, false}, Case{48000, 0, true}, Case{0, 48000, true}})
    {
        neural::ResamplingContainer container(c.inner);
        if (c.reset)
            container.reset(c.outer, 64);
        std::vector<float> input(64, 1.0f);
        // The 9s show that silence is actively written; leaving the output untouched would fail.
        std::vector<float> output(64, 9.0f);
        bool called = false;
        auto network = [&called](float**, float**, int) { called = true; };
        float* in = input.data();
        float* out = output.data();
        container.process(&in, &out, 64, network);
        EXPECT_EQ(output, std::vector<float>(64, 0.0f));
        EXPECT_FALSE(called);
        EXPECT_EQ(container.latency(), 0);
    }
}
} // namespace
