/*
 * Checks how the latency of a resampler is measured, cached and replaced by the design latency
 * when the probe finds no impulse. The cache tests compare a process-wide count of measurements
 * before and after their calls, so they work with differences and not with absolute counts. The
 * fallback tests take their expected value from a resampler prepared with the same two rates.
 */
#include "galdris/dsp/StreamResampler.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

// The latency cache lives for the process, so every test here uses rate pairs of its own.
namespace
{
TEST(StreamResamplerLatencyCache, MeasuresEachPairOnceToTheHundredthOfAHertz)
{
    const auto before = galdris::detail::resamplerLatencyMeasurements();
    const int first = galdris::measuredResamplerLatency(47000, 44100);
    EXPECT_EQ(galdris::detail::resamplerLatencyMeasurements(), before + 1);

    EXPECT_EQ(galdris::measuredResamplerLatency(47000, 44100), first);
    // Both rates round to the cached pair: 47000.004 to 47000.00 and 44099.996 to 44100.00.
    EXPECT_EQ(galdris::measuredResamplerLatency(47000.004, 44099.996), first) << "the same pair to 0.01 Hz";
    EXPECT_EQ(galdris::detail::resamplerLatencyMeasurements(), before + 1);

    galdris::measuredResamplerLatency(47000.006, 44100); // rounds to another hundredth
    galdris::measuredResamplerLatency(44100, 47000);     // the other way round
    EXPECT_EQ(galdris::detail::resamplerLatencyMeasurements(), before + 3);
}

TEST(StreamResamplerLatencyCache, EightThreadsAskingTogetherCauseOneMeasurement)
{
    const auto before = galdris::detail::resamplerLatencyMeasurements();
    constexpr int threads = 8;
    // Holds each thread until the eighth has arrived, so that the requests overlap while the pair
    // is still unmeasured.
    std::latch start(threads);
    std::vector<int> results(threads, -1);
    std::vector<std::thread> askers;
    for (int t = 0; t < threads; ++t)
        askers.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread writes only its own element, so the vector needs no lock; it is read
            // after the joins.
            results[static_cast<size_t>(t)] = galdris::measuredResamplerLatency(46000, 96000);
        });
    for (auto& asker : askers)
        asker.join();
    EXPECT_EQ(galdris::detail::resamplerLatencyMeasurements(), before + 1);
    for (int r : results)
        EXPECT_EQ(r, results[0]);
    EXPECT_GT(results[0], 0);
}

TEST(StreamResamplerLatencyCache, ImpulseWithoutOutputFallsBackToTheDesignLatency)
{
    // Stands in for the network and writes zeros whatever comes in, so the probe's impulse never
    // reaches the output.
    auto silent = [](float**, float** out, int n) { std::fill(out[0], out[0] + n, 0.0f); };
    for (const auto& [model, host] : {std::pair{48000.0, 44100.0}, std::pair{48000.0, 96000.0}, std::pair{96000.0, 48000.0}})
    {
        galdris::StreamResampler reference(model);
        reference.prepare(host, 256);
        EXPECT_EQ(galdris::detail::measureResamplerLatency(model, host, silent), reference.designLatency());
    }
}
TEST(StreamResamplerLatencyCache, DelayBeyondTheProbeIsTheDesignLatency)
{
    // A 22.05 kHz model on a 384 kHz host delays by more than the 1024 samples the probe
    // watches after its impulse.
    galdris::StreamResampler reference(22050);
    reference.prepare(384000, 256);
    // Without this the test could pass on an ordinary measurement and never reach the fallback.
    ASSERT_GE(reference.designLatency(), 1024);
    EXPECT_EQ(galdris::measuredResamplerLatency(22050, 384000), reference.designLatency());
}
} // namespace
