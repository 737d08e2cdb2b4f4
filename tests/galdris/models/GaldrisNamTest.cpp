/*
 * Plays small networks through GaldrisNam and checks the choice between direct and resampled play,
 * block sizes, latency, silence offset and output gain. Most are built by makeNam from JSON,
 * without the file loader, and have weights simple enough to work out each output by hand. Models
 * are prepared first and then fed through process or renderModel; one test leaves prepare out on
 * purpose, and another calls it again after an offline render to get back to normal play.
 */
#include "galdris/dsp/StreamResampler.h"
#include "galdris/models/GaldrisNam.h"
#include "tests/galdris/models/ModelRender.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/AllocationGuard.h"

#include "neural/dsp/ImpulseResponse.h"
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using galdris_test::renderModel;

// The document is turned into text and parsed again, so the tests cover the real parser and
// builder as well.
std::unique_ptr<galdris::GaldrisNam> makeNam(const nlohmann::json& document, float gain = 1.0f)
{
    auto network = neural::buildNamNetwork(neural::parseNamDocument(document.dump()));
    galdris::ModelInfo info;
    info.format = "NAM";
    // Has to be read before the network is moved into the model below.
    info.trainedSampleRate = network->expectedSampleRate();
    return std::make_unique<galdris::GaldrisNam>(std::move(network), info, gain);
}

// Compares magnitudes, so a negative peak counts too. The first of equal peaks wins, and an empty
// signal gives 0.
std::size_t peakIndex(const std::vector<float>& signal)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < signal.size(); ++i)
        if (std::abs(signal[i]) > std::abs(signal[best]))
            best = i;
    return best;
}

struct PrepareCase
{
    const char* what;
    double modelRate; // -1: the file gives none
    double hostRate;
    int maxBlock;
    bool resampling;
    int hostBlock;
    int modelBlock;
};

// The resampled rows fit a model block of the host block times the rate ratio, rounded up, plus 8.
// For 512 × 48000 / 44100 ≈ 557.3 that is 558 + 8 = 566. With a 96 kHz host the ratio 0.5 is
// raised to 1, giving 256 + 8 = 264. Direct rows use the host block unchanged.
constexpr PrepareCase prepareCases[] = {
    {"48 kHz capture on a 44.1 kHz host", 48000, 44100, 512, true, 512, 566},
    {"within 1 Hz runs directly", 48000, 48000.5, 512, false, 512, 512},
    {"96 kHz host clamps the ratio to 1", 48000, 96000, 256, true, 256, 264},
    {"no rate runs directly at any host rate", -1, 22050, 64, false, 64, 64},
    {"maxBlock 0 acts as 1", -1, 44100, 0, false, 1, 1},
    {"negative maxBlock acts as 1", 48000, 48000, -7, false, 1, 1},
};
} // namespace

TEST(GaldrisNam, PrepareChoosesDirectOrResampledPathAndSizes)
{
    for (const auto& c : prepareCases)
    {
        SCOPED_TRACE(c.what);
        auto model = makeNam(model_files::identityNam(c.modelRate));
        model->prepare(c.hostRate, c.maxBlock);
        EXPECT_EQ(model->info().resampling, c.resampling);
        EXPECT_EQ(model->info().hostSampleRate, c.hostRate);
        EXPECT_EQ(model->info().channels, 1);
        EXPECT_EQ(model->getHostBlock(), c.hostBlock);
        EXPECT_EQ(model->getModelBlock(), c.modelBlock);
        // Resampled play must report exactly the latency measured for this pair of rates, and
        // direct play none at all.
        if (c.resampling)
            EXPECT_EQ(model->latencySamples(), galdris::measuredResamplerLatency(c.modelRate, c.hostRate));
        else
            EXPECT_EQ(model->latencySamples(), 0);
    }
}

TEST(GaldrisNam, UnpreparedModelWritesZerosAndEmptyBlocksTouchNothing)
{
    auto model = makeNam(model_files::identityNam(48000));
    EXPECT_EQ(model->latencySamples(), 0);
    // Before prepare the model block is 1, yet a call with 300 samples must still be handled and
    // fill the whole output with zeros.
    EXPECT_EQ(model->getModelBlock(), 1);
    const std::vector<float> in(300, 0.5f);
    std::vector<float> out(300, 7.0f);
    model->process(in.data(), out.data(), 300);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

    model->prepare(48000, 64);
    // The 7s act as a marker: a count of zero or below must return without writing a single
    // sample.
    std::fill(out.begin(), out.end(), 7.0f);
    model->process(in.data(), out.data(), 0);
    model->process(in.data(), out.data(), -3);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 7.0f; }));
}

TEST(GaldrisNam, ImpulseThroughResampledIdentityPeaksAtReportedLatency)
{
    auto model = makeNam(model_files::identityNam(48000));
    model->prepare(44100, 512);
    ASSERT_TRUE(model->info().resampling);
    const int latency = model->latencySamples();
    EXPECT_GT(latency, 0);

    const std::size_t at = 2000;
    const auto out = renderModel(*model, model_files::impulse(8192, at), 512);
    EXPECT_EQ(peakIndex(out), at + static_cast<std::size_t>(latency));
    // Converting to 48 kHz and back spreads the impulse a little, so the height gets a 10% margin
    // while the position must match exactly.
    EXPECT_NEAR(out[at + static_cast<std::size_t>(latency)], 1.0f, 0.1f);

    // Uneven host blocks keep the same alignment.
    model->prepare(44100, 512);
    // Blocks of 177 do not line up with the prepared 512, so this fails if the delay depends on
    // how the host cuts the signal.
    const auto uneven = renderModel(*model, model_files::impulse(8192, at), 177);
    EXPECT_EQ(peakIndex(uneven), at + static_cast<std::size_t>(latency));
}

TEST(GaldrisNam, SilenceOffsetOfDcNetworkIsRemoved)
{
    // y = x + 0.25: silence in gives 0.25 until the offset is taken off.
    auto model = makeNam(model_files::linearNam({1.0f, 0.25f}, true));
    model->prepare(48000, 128);
    EXPECT_FLOAT_EQ(model->getSilenceOffset(), 0.25f);

    auto out = renderModel(*model, std::vector<float>(1000, 0.0f), 128);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::abs(v) < 1e-7f; }));
    out = renderModel(*model, model_files::impulse(256, 10), 128);
    // The impulse gives 1 + 0.25 - 0.25 = 1 and the sample after it 0, so removing the offset
    // leaves the signal itself alone.
    EXPECT_NEAR(out[10], 1.0f, 1e-6f);
    EXPECT_NEAR(out[11], 0.0f, 1e-6f);
}

TEST(GaldrisNam, OutputGainScalesEverySample)
{
    auto model = makeNam(model_files::linearNam({0.5f, -0.25f}, false), 0.125f);
    model->prepare(48000, 32);
    const auto out = renderModel(*model, model_files::impulse(64, 3), 32);
    // The weights are taps, the first for the current sample and the second for the one before:
    // 0.5 × 0.125 = 0.0625 at the impulse and -0.25 × 0.125 = -0.03125 one sample later.
    EXPECT_FLOAT_EQ(out[3], 0.0625f);
    EXPECT_FLOAT_EQ(out[4], -0.03125f);
}

TEST(GaldrisNam, StereoCabinetPlaysItsFirstChannel)
{
    // The channels differ so that a mix-up shows: the second alone would start 0.5, 0, and an
    // average of both 0.25, 0.375.
    auto response = std::make_unique<neural::ImpulseResponse>(
        std::vector<std::vector<float>>{{0.0f, 0.75f}, {0.5f, 0.0f}}, -1.0);
    galdris::ModelInfo info;
    info.format = "IR";
    galdris::GaldrisNam model(std::move(response), info, 1.0f);
    model.prepare(48000, 64);
    // The info still reports both channels of the response, although just one is played.
    EXPECT_EQ(model.info().channels, 2);

    const auto out = renderModel(model, model_files::impulse(64, 0), 64);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.75f);
}

TEST(GaldrisNam, RenderOfflineRunsBareNetworkAtItsOwnRateAndPrepareRestoresPlay)
{
    // Rate, gain and bias are all set away from neutral, so any of these steps applied during the
    // offline render would change the result.
    auto model = makeNam(model_files::linearNam({1.0f, 0.25f}, true, 48000), 0.5f);
    model->prepare(44100, 512);
    const int latency = model->latencySamples();

    std::vector<float> in(5000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    std::vector<float> out(in.size());
    ASSERT_TRUE(model->renderOffline(in.data(), out.data(), static_cast<int>(in.size())));
    // No conversion, no gain, no offset: the raw y = x + 0.25 sample for sample.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i] + 0.25f, 1e-6f) << i;

    // After an offline render the model has to be prepared again before it plays; latency, gain
    // and offset removal must then be as before.
    model->prepare(44100, 512);
    EXPECT_EQ(model->latencySamples(), latency);
    const auto played = renderModel(*model, model_files::impulse(4096, 1000), 512);
    EXPECT_EQ(peakIndex(played), 1000u + static_cast<std::size_t>(latency));
    // The impulse of 1 times the gain of 0.5, with the same 10% margin for the resampler.
    EXPECT_NEAR(played[1000 + static_cast<std::size_t>(latency)], 0.5f, 0.05f);
}

TEST(GaldrisNam, NonFiniteInputBlockDoesNotPoisonLaterBlocks)
{
    // Two taps mean the network remembers one input sample, so a NaN kept from the bad block would
    // reach the start of the next one.
    auto model = makeNam(model_files::linearNam({0.5f, 0.5f}, false));
    model->prepare(48000, 64);
    std::vector<float> bad(64, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> out(64);
    // What this block outputs is not checked; the test is about the blocks that follow.
    model->process(bad.data(), out.data(), 64);
    const auto after = renderModel(*model, model_files::impulse(64, 5), 64);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_FLOAT_EQ(after[5], 0.5f);
    EXPECT_FLOAT_EQ(after[6], 0.5f);
}

TEST(GaldrisNam, ProcessAllocatesNothing)
{
    struct Case
    {
        double modelRate;
        double hostRate;
    };
    // Covers direct play, a model rate above the host's and model rates below it, including the 96
    // kHz host whose ratio is clamped.
    for (const Case c : {Case{-1, 48000}, Case{48000, 44100}, Case{48000, 96000}, Case{44100, 48000}})
    {
        SCOPED_TRACE(c.hostRate);
        auto model = makeNam(model_files::linearNam({0.5f, 0.25f, 0.1f}, true, c.modelRate), 0.7f);
        model->prepare(c.hostRate, 512);
        std::vector<float> in(512, 0.1f);
        std::vector<float> out(512);
        model->process(in.data(), out.data(), 512); // first call outside the guard: nothing lazy
        EXPECT_NO_ALLOCATION(model->process(in.data(), out.data(), 512));
        EXPECT_NO_ALLOCATION(model->process(in.data(), out.data(), 100));
    }
}
