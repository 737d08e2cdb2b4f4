/*
 * Checks the conversion between host and model rate around a network callback: which filters are
 * chosen, how long the signal is delayed, what folds back, and that processing doesn't allocate.
 * Host samples go through an optional filter and the conversion to the model rate, then through
 * the callback, and back through a second optional filter to the host rate. Most tests prepare a
 * resampler and push a whole signal through it in blocks, with a callback that copies its input or
 * adds a tone. Output has as many samples as input, so delays can be read off as index
 * differences.
 */
#include "galdris/dsp/StreamResampler.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
void unchanged(float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); }

// Feeds the whole input through process, repeating the block sizes in turn and cutting the last
// block to what is left. With 1000 samples and blocks {300, 500} the calls take 300, 500 and 200.
// The list must not be empty and needs a size above zero, or the loop would never advance.
std::vector<float> runBlocks(galdris::StreamResampler& resampler, const std::vector<float>& input,
                             const std::vector<int>& blocks, galdris::StreamResampler::Callback network)
{
    std::vector<float> output(input.size());
    size_t offset = 0;
    for (size_t b = 0; offset < input.size(); ++b)
    {
        const auto n = std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), input.size() - offset);
        // The process call takes non-const channel pointers, hence the cast; the input is still
        // only meant to be read.
        float* in = const_cast<float*>(input.data()) + offset;
        float* out = output.data() + offset;
        resampler.process(&in, &out, static_cast<int>(n), network);
        offset += n;
    }
    return output;
}

TEST(StreamResampler, ChoosesItsFiltersByThePairOfRates)
{
    struct Case
    {
        double model;
        double host;
        double preStopEdge;  // 0: no filter before conversion
        double postStopEdge; // 0: no filter after the network
    };
    // A filter appears only when the rates lie far enough apart: 56000 over 48000 (about 1.17) has
    // none, 60000 over 48000 (1.25) has one. It sits on the side with the higher rate, before the
    // conversion if that is the host and after the network if it is the model. Its stop edge is
    // half the lower rate, so 96000 to 44100 gives 22050.
    constexpr Case cases[] = {
        {48000, 48000, 0, 0},        {48000, 48000.4, 0, 0},      {48000.4, 48000, 0, 0},
        {48000, 44100, 0, 0},        {44100, 48000, 0, 0},        {48000, 52000, 0, 0},
        {48000, 56000, 0, 0},        {48000, 60000, 24000, 0},    {48000, 88200, 24000, 0},
        {48000, 96000, 24000, 0},    {48000, 192000, 24000, 0},   {96000, 48000, 0, 24000},
        {88200, 48000, 0, 24000},    {96000, 44100, 0, 22050},    {192000, 48000, 0, 24000},
        {16000, 44100, 8000, 0},     {48000, 48001, 0, 0},
    };
    for (const auto& c : cases)
    {
        galdris::StreamResampler resampler(c.model);
        resampler.prepare(c.host, 512);
        const auto& pre = resampler.getPreFilter();
        const auto& post = resampler.getPostFilter();
        EXPECT_EQ(pre.inUse(), c.preStopEdge > 0) << c.model << " / " << c.host;
        EXPECT_EQ(post.inUse(), c.postStopEdge > 0) << c.model << " / " << c.host;
        if (pre.inUse())
        {
            // Each filter runs at the rate of the side it sits on, the host's here and the model's
            // for the post filter.
            EXPECT_EQ(pre.rate, c.host);
            EXPECT_EQ(pre.stopEdge, c.preStopEdge);
        }
        if (post.inUse())
        {
            EXPECT_EQ(post.rate, c.model);
            EXPECT_EQ(post.stopEdge, c.postStopEdge);
        }
    }
    // A 48 kHz model on a 96 kHz host keeps 20 kHz, filtering at 96 kHz.
    galdris::StreamResampler resampler(48000);
    resampler.prepare(96000, 256);
    EXPECT_EQ(resampler.getPreFilter().passEdge, 20000.0);
}

TEST(StreamResampler, MeasuredLatencyIsTheDesignLatency)
{
    struct Pair
    {
        double model;
        double host;
    };
    constexpr Pair pairs[] = {{48000, 44100}, {44100, 48000}, {48000, 96000}, {96000, 48000},
                              {48000, 88200}, {88200, 48000}, {48000, 192000}};
    for (const auto& p : pairs)
    {
        galdris::StreamResampler resampler(p.model);
        resampler.prepare(p.host, 256);
        const int measured = galdris::measuredResamplerLatency(p.model, p.host);
        std::printf("model %.0f Hz, host %.0f Hz: design latency %d, measured %d\n", p.model, p.host,
                    resampler.designLatency(), measured);
        // One sample of tolerance, because the design latency is a whole number while the impulse
        // can peak between two samples.
        EXPECT_NEAR(measured, resampler.designLatency(), 1) << p.model << " / " << p.host;
    }
}

TEST(StreamResampler, ImpulseArrivesAtTheDesignLatencyWhateverTheBlocks)
{
    // Filters on either side, blocks longer and shorter than the prepared maximum.
    for (const auto& [model, host] : {std::pair{48000.0, 96000.0}, std::pair{96000.0, 48000.0}, std::pair{48000.0, 44100.0}})
    {
        galdris::StreamResampler probe(model);
        probe.prepare(host, 128);
        const int latency = probe.designLatency();
        std::vector<float> input(4000, 0.0f);
        // The impulse lies far enough in that the filters have only seen silence before it, and
        // 2500 samples remain for the delayed peak.
        input[1500] = 1.0f;
        std::vector<float> reference;
        for (const auto& blocks : {std::vector<int>{128}, std::vector<int>{1, 300, 77, 128, 500}})
        {
            galdris::StreamResampler resampler(model);
            resampler.prepare(host, 128);
            const auto output = runBlocks(resampler, input, blocks, unchanged);
            // Compares magnitudes, so a negative peak would be found too.
            const auto peak = std::max_element(output.begin(), output.end(),
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_NEAR(peak - output.begin() - 1500, latency, 1) << model << " / " << host;
            // The first pattern sets the reference; the second, with blocks of 300 and 500 over
            // the prepared 128, must match it exactly, so splitting long blocks may not disturb
            // the state carried between them.
            if (reference.empty())
                reference = output;
            else
                EXPECT_EQ(output, reference) << "the block pattern changed the output, " << model << " / " << host;
        }
    }
}

// Level, relative to full scale, of what comes out while a 26 kHz tone is fed in before the
// conversion (host side) or added by the network (model side): without its filter either would
// fold to 22 kHz at 48 kHz and below 20 kHz at lower rates.
double foldedLevelDb(double model, double host, bool toneFromNetwork)
{
    galdris::StreamResampler resampler(model);
    resampler.prepare(host, 256);
    std::vector<float> input(24000, 0.0f);
    if (!toneFromNetwork)
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<float>(std::sin(2.0 * M_PI * 26000.0 * static_cast<double>(i) / host));
    // Counts model samples across callbacks, so the tone keeps its phase from block to block.
    // Restarting at zero each time would add clicks whose broad spectrum would spoil the
    // measurement.
    long modelSample = 0;
    auto addTone = [&](float** in, float** out, int n) {
        for (int i = 0; i < n; ++i, ++modelSample)
            out[0][i] = in[0][i] + static_cast<float>(std::sin(2.0 * M_PI * 26000.0 * static_cast<double>(modelSample) / model));
    };
    const auto output = toneFromNetwork ? runBlocks(resampler, input, {256}, addTone)
                                        : runBlocks(resampler, input, {256}, unchanged);
    double energy = 0.0;
    // Skips the first 4000 samples, where the start of the tone passes through the filters and
    // isn't a steady level.
    for (size_t i = 4000; i < output.size(); ++i)
        energy += static_cast<double>(output[i]) * output[i];
    // Twice the mean square makes a full-scale sine, whose mean square is 0.5, read 0 dB. The
    // floor of 1e-30 keeps a silent output at -300 dB instead of taking the logarithm of zero.
    return 10.0 * std::log10(std::max(energy / static_cast<double>(output.size() - 4000) * 2.0, 1e-30));
}

TEST(StreamResampler, FiltersKeepContentAboveTheLowerNyquistFromFolding)
{
    EXPECT_LT(foldedLevelDb(48000, 96000, false), -100.0) << "input above the model's Nyquist frequency";
    EXPECT_LT(foldedLevelDb(48000, 88200, false), -100.0) << "input above the model's Nyquist frequency";
    EXPECT_LT(foldedLevelDb(96000, 48000, true), -100.0) << "network output above the host's Nyquist frequency";
    EXPECT_LT(foldedLevelDb(88200, 48000, true), -100.0) << "network output above the host's Nyquist frequency";
}

TEST(StreamResampler, ProcessingAllocatesNothing)
{
    for (const auto& [model, host] : {std::pair{48000.0, 44100.0}, std::pair{48000.0, 96000.0}, std::pair{96000.0, 48000.0}})
    {
        galdris::StreamResampler resampler(model);
        resampler.prepare(host, 256);
        std::vector<float> input(1000, 0.1f);
        std::vector<float> output(1000);
        float* in = input.data();
        float* out = output.data();
        float gain = 0.5f;
        auto network = [&gain](float** i, float** o, int n) {
            for (int k = 0; k < n; ++k)
                o[0][k] = gain * i[0][k];
        };
        // The lambda is turned into a Callback inside the guarded block, so an allocation made by
        // that conversion would count as well. The block of 1000 samples goes past the prepared
        // 256, which must not grow a buffer either.
        EXPECT_NO_ALLOCATION({
            for (int n : {256, 1, 100, 1000})
                resampler.process(&in, &out, n, network);
        });
    }
}

TEST(StreamResampler, IsSilentUntilPrepared)
{
    galdris::StreamResampler resampler(48000);
    EXPECT_EQ(resampler.getHostRate(), 0.0);
    EXPECT_EQ(resampler.getMaxBlock(), 1);
    std::vector<float> input(64, 1.0f);
    // Filled with 5 so that the zeros expected below must have been written by process and can't
    // be left over.
    std::vector<float> output(64, 5.0f);
    float* in = input.data();
    float* out = output.data();
    resampler.process(&in, &out, 64, unchanged);
    EXPECT_EQ(output, std::vector<float>(64, 0.0f));
}
} // namespace
