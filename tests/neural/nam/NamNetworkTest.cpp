/*
 * Takes the fixture models through reset, process and clearState and checks what a realtime caller
 * relies on: no allocation, any block length, in-place buffers, recovery from NaN and infinity,
 * repeatable renders. input() and golden() load their WAV files once and share them between the
 * tests. A network gives sound only after reset. The first golden sample serves as the settled
 * output on silence, to which the recovery tests expect to return.
 */
#include "tests/neural/nam/NamTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>


#include <cmath>
#include <map>
#include <limits>

namespace
{
const std::vector<float>& input()
{
    static const auto signal = nam_test::monoWav(nam_test::fixture("input.wav"));
    return signal;
}

const std::vector<float>& golden(const std::string& model)
{
    // References into a std::map stay valid when other models are added, so a caller may keep the
    // one it got.
    static std::map<std::string, std::vector<float>> cache;
    auto& entry = cache[model];
    if (entry.empty())
        entry = nam_test::monoWav(nam_test::fixture(model + ".golden.wav"));
    return entry;
}

TEST(NamNetwork, ProcessAllocatesNothingForAnyBlockSize)
{
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 512);
        // Asking for the size here also loads the input file, before the allocation guard is in
        // place.
        std::vector<float> out(input().size());
        std::size_t done = 0;
        // 2048 exceeds the block length given to reset, and 0 and -3 have to pass as empty blocks.
        // The offset ends at 3132, the sum of the positive sizes.
        for (const int n : {1, 7, 64, 500, 512, 2048, 0, -3})
        {
            EXPECT_NO_ALLOCATION(network->process(input().data() + done, out.data() + done, n));
            // The max keeps -3 from becoming a huge offset in the cast to size_t.
            done += static_cast<std::size_t>(std::max(n, 0));
        }
        EXPECT_NO_ALLOCATION(network->clearState());
    }
}

TEST(NamNetwork, AHugeMaxBlockCostsNoHugeBuffers)
{
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 1 << 30); // buffers are sized for the network's own chunk limit
        EXPECT_EQ(network->maxBlock(), 1 << 30);
        const auto output = nam_test::render(*network, input(), {50000});
        EXPECT_LE(nam_test::maxAbsDifference(output, golden(model)), 1e-4) << model;
    }
}

TEST(NamNetwork, ProcessBeforeResetWritesSilence)
{
    auto network = nam_test::buildFixture("wavenet_tiny");
    // Filled with ones, so silence has to be written and not just left in place.
    std::vector<float> out(100, 1.0f);
    network->process(input().data() + 20000, out.data(), 100);
    for (const float y : out)
        EXPECT_EQ(y, 0.0f);
}

TEST(NamNetwork, ProcessesInPlace)
{
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 64);
        std::vector<float> buffer = input();
        // Every step hands over a full 64 samples, so the length of the input must be a multiple
        // of 64.
        for (std::size_t done = 0; done < buffer.size(); done += 64)
            network->process(buffer.data() + done, buffer.data() + done, 64);
        EXPECT_LE(nam_test::maxAbsDifference(buffer, golden(model)), 1e-4) << model;
    }
}

TEST(NamNetwork, ANonFiniteBlockIsZeroedAndTheStateCleared)
{
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 64);
        std::vector<float> block(input().begin() + 30000, input().begin() + 30064);
        // One bad sample spoils the whole block: the outputs for samples 0 to 9, which come before
        // it, must be zero too.
        block[10] = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> out(64, 5.0f);
        network->process(block.data(), out.data(), 64);
        for (const float y : out)
            EXPECT_EQ(y, 0.0f) << model;
        // Back in the settled silence state: silence gives the silence output at once.
        const std::vector<float> silence(64, 0.0f);
        network->process(silence.data(), out.data(), 64);
        for (const float y : out)
            EXPECT_NEAR(y, golden(model)[0], 1e-4) << model;
    }
}

TEST(NamNetwork, AnInfiniteInputNeverLeavesANonFiniteOutputBehind)
{
    // A saturating network may map infinity to a finite output (tanh(inf) = 1); either way
    // nothing non-finite comes out and silence brings the silence output back.
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 64);
        std::vector<float> block(input().begin() + 30000, input().begin() + 30064);
        block[10] = std::numeric_limits<float>::infinity();
        block[20] = -std::numeric_limits<float>::infinity();
        std::vector<float> out(48000);
        network->process(block.data(), out.data(), 64);
        const std::vector<float> silence(48000, 0.0f);
        // One call with 47936 samples against a block limit of 64, long enough for the state to
        // settle. Only the last sample is held to the silence output; the others need just be
        // finite.
        network->process(silence.data(), out.data() + 64, 48000 - 64);
        for (const float y : out)
            ASSERT_TRUE(std::isfinite(y)) << model;
        EXPECT_NEAR(out.back(), golden(model)[0], 1e-4) << model;
    }
}

TEST(NamNetwork, ClearStateReturnsToTheSettledSilenceState)
{
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 64);
        std::vector<float> out(4096);
        network->process(input().data() + 40000, out.data(), 4096);
        network->clearState();
        const std::vector<float> silence(256, 0.0f);
        network->process(silence.data(), out.data(), 256);
        // Only the first 256 samples were rewritten after clearState; the rest still hold the
        // earlier render. A spread of at most 1e-6 means that no tail of the old signal is left.
        const auto [low, high] = std::minmax_element(out.begin(), out.begin() + 256);
        EXPECT_LE(*high - *low, 1e-6) << model;
        EXPECT_NEAR(out[0], golden(model)[0], 1e-4) << model;
    }
}

TEST(NamNetwork, ResetGivesTheSameRenderAgain)
{
    for (const auto& model : nam_test::goldenModels())
    {
        auto network = nam_test::buildFixture(model);
        network->reset(48000.0, 64);
        const auto first = nam_test::render(*network, input(), {64});
        network->reset(48000.0, 64);
        // Compared for equality and not within a tolerance: the second reset must restore the
        // starting state exactly.
        EXPECT_EQ(nam_test::render(*network, input(), {64}), first) << model;
    }
}

TEST(NamNetwork, PrewarmLengths)
{
    // WaveNet and ConvNet: their receptive field; Linear: its taps; LSTM: until settled, at most 0.5 s.
    const struct
    {
        const char* model;
        // A receptive field is one for the present sample plus the reach of the layers, so
        // wavenet_tiny gives 1 + 2 * 11 = 23 and standard 4093.
        std::int64_t samples;
    } cases[] = {{"standard", 1 + 2 * 2 * 1023}, {"wavenet_tiny", 1 + 2 * (1 + 2 + 8)}, {"convnet_bn", 1 + 15},
                 {"linear_bias", 32}};
    for (const auto& c : cases)
    {
        auto network = nam_test::buildFixture(c.model);
        network->reset(48000.0, 64);
        EXPECT_EQ(network->prewarmedSamples(), c.samples) << c.model;
    }
    for (const char* model : {"lstm_1x3", "lstm_2x8"})
        for (const double rate : {48000.0, 8000.0, -1.0})
        {
            auto network = nam_test::buildFixture(model);
            network->reset(rate, 64);
            EXPECT_GT(network->prewarmedSamples(), 0) << model;
            // A rate that is not positive counts as 48000, so -1 allows 24000 + 256 samples, while
            // 8000 allows 4000 + 256.
            EXPECT_LE(network->prewarmedSamples(), static_cast<std::int64_t>(0.5 * (rate > 0 ? rate : 48000.0)) + 256);
        }
}
} // namespace
