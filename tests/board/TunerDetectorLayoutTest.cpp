/*
 * Checks how the tuner detector sizes its buffers for a sample rate and how often it analyses. The
 * first test compares the layout after prepare with worked values for three rates; the second
 * pushes blocks that end just before and just after a hop boundary and watches the analysis
 * counter.
 */
#include "board/TunerDetector.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(TunerDetector, PrepareSizesEverythingForTheSampleRate)
{
    struct Case
    {
        double rate;
        int decimation;
        double decimatedRate, hopMs, lowPassHz;
        int ringB, maxLagA, windowB, maxLagB, fftB, octaveConfirm;
    };
    // The longest lags equal a rate divided by 14 (A, decimated) or 180 (B, full rate), rounded
    // up: at 48 kHz 12000 / 14 gives 858 and 48000 / 180 gives 267. Each FFT is twice its window.
    // At 96 kHz the decimated rate is not a whole number.
    const Case cases[] = {
        { 44100.0, 4, 11025.0, 256000.0 / 11025.0, 4630.5, 8192, 788, 1024, 245, 2048, 4 },
        { 48000.0, 4, 12000.0, 256000.0 / 12000.0, 5040.0, 8192, 858, 1024, 267, 2048, 4 },
        { 96000.0, 9, 96000.0 / 9.0, 24.0, 4480.0, 16384, 762, 2048, 534, 4096, 3 },
    };
    for (const auto& c : cases)
    {
        TunerDetector detector;
        detector.prepare(c.rate);
        const auto layout = detector.layout();
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(layout.decimation, c.decimation);
        EXPECT_DOUBLE_EQ(layout.decimatedRate, c.decimatedRate);
        EXPECT_NEAR(layout.hopMs, c.hopMs, 1e-9);
        EXPECT_NEAR(layout.lowPassHz, c.lowPassHz, 1e-9);
        EXPECT_EQ(layout.ringASize, 16384);
        EXPECT_EQ(layout.ringBSize, c.ringB);
        EXPECT_EQ(layout.scratchSize, 16384);
        EXPECT_EQ(layout.windowA, 2048);
        EXPECT_EQ(layout.maxLagA, c.maxLagA);
        EXPECT_EQ(layout.fftSizeA, 4096);
        EXPECT_EQ(layout.windowB, c.windowB);
        EXPECT_EQ(layout.maxLagB, c.maxLagB);
        EXPECT_EQ(layout.fftSizeB, c.fftB);
        EXPECT_EQ(layout.octaveConfirmCount, c.octaveConfirm);
    }
}

TEST(TunerDetector, AnalysesOncePer256DecimatedSamples)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        TunerDetector detector;
        detector.prepare(rate);
        // In input samples a hop is 256 * 4 = 1024 at 48 kHz and 256 * 9 = 2304 at 96 kHz.
        const int hop = 256 * detector.layout().decimation;
        std::vector<float> block(static_cast<std::size_t>(hop), 0.0f);
        detector.push(block.data(), hop - 1);
        EXPECT_EQ(detector.read().analysisCount, 0u) << rate;
        // The hop is counted across calls: one more sample completes the hop begun by the previous
        // push.
        detector.push(block.data(), 1);
        EXPECT_EQ(detector.read().analysisCount, 1u) << rate;
        detector.push(block.data(), hop);
        detector.push(block.data(), hop);
        EXPECT_EQ(detector.read().analysisCount, 3u) << rate;

        detector.reset();
        EXPECT_EQ(detector.read().analysisCount, 0u) << rate;
        detector.push(block.data(), hop - 1);
        EXPECT_EQ(detector.read().analysisCount, 0u) << "reset restarts the hop";
    }
}
} // namespace
