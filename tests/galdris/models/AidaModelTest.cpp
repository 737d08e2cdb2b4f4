/*
 * Tests the AIDA-X model in two ways. JSON documents go through the file loader to check rate
 * metadata, refusals, resampling and output, while networks holding one ScriptedLayer are built
 * directly to expose the silence measurement and the recovery from NaN through shared step and
 * reset counters. The tests call prepare before process, but renderOffline straight after loading.
 * Expected latencies come from a separate StreamResampler, so they follow the resampler's design
 * instead of being fixed numbers.
 */
#include "galdris/dsp/StreamResampler.h"
#include "galdris/models/AidaModel.h"
#include "galdris/models/ModelLoader.h"
#include "tests/galdris/models/ModelRender.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/neural/aida/AidaTestFiles.h"
#include "tests/support/AllocationGuard.h"

#include "neural/aida/AidaNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using galdris_test::renderModel;

using galdris::LoadResult;
namespace message = galdris::loadMessage;

// The document is taken by value, so the caller's copy stays as it was; metadata already there is
// replaced as a whole, not merged.
nlohmann::json withMetadata(nlohmann::json document, const nlohmann::json& metadata)
{
    document["metadata"] = metadata;
    return document;
}

// Reference value for the model's latency: a fresh resampler prepared with the same host rate and
// block the model gets.
int designLatency(double modelRate, double hostRate, int block)
{
    galdris::StreamResampler resampler(modelRate);
    resampler.prepare(hostRate, block);
    return resampler.designLatency();
}

// A test layer with a script: counts its steps and resets, outputs what `rule` says.
class ScriptedLayer final : public neural::AidaLayer
{
public:
    enum Rule
    {
        ramp,        // 1e-6 per step since the last reset: never settles
        decay,       // halves from 1 each step: settles within the first check or two
        nanAboveTen, // the input, or NaN when the input exceeds 10
    };

    // The counters belong to the test and must outlive the model, since the layer increments them
    // through the pointers on every call.
    ScriptedLayer(Rule r, int* stepCounter, int* resetCounter)
        : AidaLayer(1, 1), rule(r), steps(stepCounter), resets(resetCounter)
    {
    }

    // Puts the script back to its start, so ramp and decay repeat the same outputs after each
    // reset.
    void reset() noexcept override
    {
        ++*resets;
        sinceReset = 0;
        level = 1.0f;
    }

    void forward(const float* in, float* out) noexcept override
    {
        ++*steps;
        ++sinceReset;
        // The state advances before the output is chosen and whatever the rule, so the first decay
        // output after a reset is 0.25 + 0.5 = 0.75.
        level *= 0.5f;
        switch (rule)
        {
            case ramp: out[0] = 1e-6f * static_cast<float>(sinceReset); break;
            case decay: out[0] = 0.25f + level; break;
            case nanAboveTen: out[0] = in[0] > 10.0f ? std::numeric_limits<float>::quiet_NaN() : in[0]; break;
        }
    }

private:
    Rule rule;
    int* steps;
    int* resets;
    int sinceReset = 0;
    float level = 1.0f;
};

// Skips the loader, so the metadata here is just what the test needs. A rate of -1 stands for a
// model without a trained rate, which then plays directly at the host's rate.
std::unique_ptr<galdris::detail::AidaModel> scriptedModel(ScriptedLayer::Rule rule, double rate, int* steps, int* resets)
{
    std::vector<std::unique_ptr<neural::AidaLayer>> layers;
    layers.push_back(std::make_unique<ScriptedLayer>(rule, steps, resets));
    galdris::ModelInfo info;
    info.format = "AIDA-X";
    info.trainedSampleRate = rate;
    return std::make_unique<galdris::detail::AidaModel>(std::make_unique<neural::AidaNetwork>(std::move(layers), false),
                                                        info);
}
} // namespace

TEST(AidaModel, MetadataRateDecidesDirectOrResampledPlay)
{
    // Each unusable samplerate must act like a missing one: the file still loads and plays
    // directly, without an error. Only a usable rate that differs from the host's 44100 turns
    // resampling on.
    struct Case
    {
        const char* what;
        nlohmann::json metadata; // null: no "metadata" at all
        bool resampling;
    };
    const Case cases[] = {
        {"no metadata", nullptr, false},
        {"metadata without samplerate", {{"name", "Clean"}}, false},
        {"samplerate not a number", {{"samplerate", true}}, false},
        {"samplerate text without a number", {{"samplerate", "fast"}}, false},
        {"samplerate text inf", {{"samplerate", "inf"}}, false},
        {"samplerate text nan", {{"samplerate", "nan"}}, false},
        {"samplerate text out of range", {{"samplerate", "1e999"}}, false},
        {"samplerate equal to the host's", {{"samplerate", 44100}}, false},
        {"samplerate number", {{"samplerate", 48000}}, true},
        {"samplerate text", {{"samplerate", "48000"}}, true},
        {"samplerate text with blanks, sign and unit", {{"samplerate", "  +48000.0 Hz"}}, true},
    };
    // The rates and block must match the prepare call in the loop, or the two latencies could not
    // be compared.
    const int expectedLatency = designLatency(48000, 44100, 512);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto document = model_files::denseAida();
        if (!c.metadata.is_null())
            document = withMetadata(document, c.metadata);
        auto result = galdris::loadByFileType(model_files::writeJson("rate.aidax", document));
        // A failed load leaves no model to dereference, so the test has to stop here and not just
        // record the failure.
        ASSERT_EQ(result.status, 0) << result.detail;
        auto& model = *result.model;
        EXPECT_EQ(model.info().format, "AIDA-X");
        model.prepare(44100, 512);
        EXPECT_EQ(model.info().resampling, c.resampling);
        // A rate equal to the host's is the one case that is known but needs no resampling; the
        // other direct cases must not report a positive rate.
        EXPECT_EQ(model.info().trainedSampleRate > 0, c.resampling || std::string(c.what) == "samplerate equal to the host's");
        EXPECT_EQ(model.latencySamples(), c.resampling ? expectedLatency : 0);
    }
}

TEST(AidaModel, RateTextIsReadFromItsStartLocaleFree)
{
    struct Case
    {
        const char* text;
        double rate;
    };
    // The number is read as far as it goes and the rest ignored, so "48000Hz" gives 48000 and
    // "0x1p4" gives 0 from its leading zero. -1 means that no finite number was found. The parser
    // does not judge the range, as -44100 comes back unchanged.
    const Case cases[] = {{"48000", 48000},    {" \t44100.5", 44100.5}, {"+96000", 96000}, {"48000Hz", 48000},
                          {"4.8e4", 48000},    {"-44100", -44100},      {"", -1},          {"Hz", -1},
                          {"+-48000", -1},     {"++48000", -1},         {"inf", -1},       {"nan", -1},
                          {"1e999", -1},       {"0x1p4", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(galdris::detail::parseRateText(c.text), c.rate) << '"' << c.text << '"';
}

TEST(AidaModel, RefusedFilesGiveTheirStatusAndMessage)
{
    struct Case
    {
        const char* what;
        nlohmann::json document;
        const char* message;
        const char* detailFragment;
    };
    // Each broken document starts from a valid one with a single field changed, so the refusal can
    // only come from that field.
    auto badWeights = model_files::denseAida();
    badWeights["layers"][0]["weights"] = "many";
    auto unknownLayer = model_files::denseAida();
    unknownLayer["layers"][0]["type"] = "attention";
    // The two rate rows lie on either side of the range, 1000 below it and 1e6 above it, and also
    // cover both JSON forms, number and text. In the first row the nested braces make "layers" an
    // object, because nlohmann turns a list of pairs led by strings into one.
    const Case cases[] = {
        {"layers as an object", {{"in_shape", {nullptr, 1}}, {"layers", {{"dense", 1}}}}, message::aidaUnknownLayer, ""},
        {"a layer type this build does not run", unknownLayer, message::aidaUnknownLayer, ""},
        {"weights of the wrong JSON type", badWeights, message::aidaUnbuildable, "weights"},
        {"a trained rate outside 8-384 kHz", withMetadata(model_files::denseAida(), {{"samplerate", 1000}}),
         message::aidaUnbuildable, "1000"},
        {"a trained rate as text outside 8-384 kHz", withMetadata(model_files::denseAida(), {{"samplerate", "1e6"}}),
         message::aidaUnbuildable, "outside"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto result = galdris::loadByFileType(model_files::writeJson("refused.json", c.document));
        // All refusals share status 4, so the message is what tells an unknown layer from a
        // network that could not be built.
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.detail.contains(c.detailFragment)) << result.detail;
        EXPECT_EQ(result.model, nullptr);
    }
}

TEST(AidaModel, ImpulseThroughResampledIdentityPeaksAtDesignLatency)
{
    auto result = galdris::loadByFileType(
        model_files::writeJson("identity.json", withMetadata(model_files::denseAida(), {{"samplerate", 48000}, {"name", "Same"}})));
    ASSERT_EQ(result.status, 0) << result.detail;
    auto& model = *result.model;
    // The name inside the metadata and the file name are kept apart; neither overwrites the other.
    EXPECT_EQ(model.info().embeddedName, "Same");
    EXPECT_EQ(model.info().name, "identity.json");
    model.prepare(44100, 512);
    const int latency = model.latencySamples();
    EXPECT_EQ(latency, designLatency(48000, 44100, 512));

    // Late enough that start-up effects are past, and far enough from the end of 8192 samples for
    // the delayed peak to fit.
    const std::size_t at = 3000;
    const auto out = renderModel(model, model_files::impulse(8192, at), 512);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::abs(out[i]) > std::abs(out[peak]))
            peak = i;
    // Only the position is compared, so this check does not depend on how much the resampler
    // lowers the peak.
    EXPECT_EQ(peak, at + static_cast<std::size_t>(latency)) << "the design latency is exact for these rates";
}

TEST(AidaModel, SilenceOffsetSettlesOrRunsTheFullSecond)
{
    int steps = 0;
    int resets = 0;
    // Never settles: all N = 8000 steps run and the last output is the offset.
    auto ramp = scriptedModel(ScriptedLayer::ramp, 8000, &steps, &resets);
    ramp->prepare(8000, 64);
    // One second at the model's 8000 Hz is the upper limit of the measurement, and the ramp
    // reaches 8000 × 1e-6 = 0.008 there.
    EXPECT_EQ(steps, 8000);
    EXPECT_FLOAT_EQ(ramp->getSilenceOffset(), 8000 * 1e-6f);
    // Must come before the next model, which adds to the same counter.
    EXPECT_EQ(resets, 1);

    // Settles: stops at the second check and subtracts the settled value.
    steps = 0;
    auto decay = scriptedModel(ScriptedLayer::decay, -1, &steps, &resets);
    decay->prepare(48000, 64);
    // From step 26 on the halved level is too small to change 0.25 in a float, so the output is
    // constant well before the run stops, far short of a full second at 48000.
    EXPECT_EQ(steps, 512);
    EXPECT_FLOAT_EQ(decay->getSilenceOffset(), 0.25f);
    const auto out = renderModel(*decay, std::vector<float>(64, 0.0f), 64);
    // Only the last sample is checked: if the decay starts again for this block, its first outputs
    // still lie above 0.25, but by sample 63 the difference is exactly 0.
    EXPECT_FLOAT_EQ(out[63], 0.0f);
}

TEST(AidaModel, NonFiniteBlockIsZeroedAndNetworkReset)
{
    int steps = 0;
    int resets = 0;
    auto model = scriptedModel(ScriptedLayer::nanAboveTen, -1, &steps, &resets);
    model->prepare(48000, 16);
    // Preparing resets the network too, so the test counts from here and not from zero.
    const int resetsAfterPrepare = resets;

    std::vector<float> in(16, 0.5f);
    // One sample above 10 gives one NaN, yet the whole block must be silenced, including the seven
    // good samples before it. The output starts at 1, so a block left unwritten would fail.
    in[7] = 20.0f;
    std::vector<float> out(16, 1.0f);
    model->process(in.data(), out.data(), 16);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(resets, resetsAfterPrepare + 1);

    in[7] = 0.5f;
    model->process(in.data(), out.data(), 16);
    // The network must play normally in the very next block, without another prepare.
    EXPECT_FLOAT_EQ(out[7], 0.5f);
}

TEST(AidaModel, RenderOfflineMatchesTheTrainingFrameworkOutput)
{
    auto result = galdris::loadByFileType(quorvane_test::fixturePath("aida/keras_gru.json"));
    ASSERT_EQ(result.status, 0) << result.detail;
    const auto x = aida_test::fixtureColumn("keras_gru", "x");
    const auto y = aida_test::fixtureColumn("keras_gru", "y");
    std::vector<float> in(x.begin(), x.end());
    std::vector<float> out(in.size());
    // Offline rendering works without prepare and takes the whole signal in one call. The outputs
    // are then compared sample by sample, so any added delay would show up as a mismatch.
    ASSERT_TRUE(result.model->renderOffline(in.data(), out.data(), static_cast<int>(in.size())));
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(out[i], y[i], 1e-5) << i;
}

TEST(AidaModel, ProcessAllocatesNothing)
{
    // -1 leaves the metadata out and covers the direct path; 48000 and 96000 both differ from the
    // 44100 host and cover the resampled one.
    for (const double rate : {-1.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        auto document = aida_test::fixtureDocument("keras_lstm");
        if (rate > 0)
            document["metadata"] = {{"samplerate", rate}};
        auto result = galdris::loadByFileType(model_files::writeJson("lstm.json", document));
        ASSERT_EQ(result.status, 0) << result.detail;
        result.model->prepare(44100, 256);
        std::vector<float> in(256, 0.2f);
        std::vector<float> out(256);
        // The first call runs outside the guard, so only steady play is measured. The 31-sample
        // call then checks that a block shorter than the prepared 256 needs no new buffers either.
        result.model->process(in.data(), out.data(), 256);
        EXPECT_NO_ALLOCATION(result.model->process(in.data(), out.data(), 256));
        EXPECT_NO_ALLOCATION(result.model->process(in.data(), out.data(), 31));
    }
}
