/*
 * Builds networks from an architecture name, a JSON config and a number of weights, and checks
 * which combinations are accepted and how the others are refused. Weight values hardly matter
 * here, so build fills them with one constant and varies the count. buildError turns the outcome
 * into text and buildErrorKind into a type, and several cases compare the two, because callers
 * tell a damaged file from an unsupported one by type. Most refusals start from the standard
 * fixture's config with one thing changed.
 */
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamErrors.h"
#include "neural/nam/NamLstm.h"
#include "tests/neural/nam/NamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <string>

namespace
{
using nlohmann::json;

json fixtureJson(const std::string& model)
{
    std::ifstream file(nam_test::fixture(model + ".nam"));
    return json::parse(file);
}

std::unique_ptr<neural::NamNetwork> build(const std::string& architecture, const json& config, std::size_t count,
                                          const std::string& version = "0.5.4")
{
    // Only the number of weights is under test, so they share one small value. Metadata is null
    // and the rate fixed, to keep both out of the result.
    const std::vector<float> weights(count, 0.01f);
    return neural::buildNamNetwork(version, architecture, config, json(), weights, 48000.0);
}

// What the error says, or "" when the build succeeds (or gives no network: "<none>").
std::string buildError(const std::string& architecture, const json& config, std::size_t count,
                       const std::string& version = "0.5.4")
{
    try
    {
        // An unknown architecture returns null instead of throwing, so it needs a marker distinct
        // from the empty string of a successful build.
        return build(architecture, config, count, version) ? "" : "<none>";
    }
    catch (const std::runtime_error& error)
    {
        // Only runtime_error is turned into text. An exception from the JSON library is not of
        // that type, so one that leaks out of the builder escapes and fails the test.
        return error.what();
    }
}

// How a caller tells the error apart: by its type alone.
enum class Kind
{
    // Also the result when the builder returns null, since buildErrorKind drops the pointer;
    // buildError is the one that tells these apart.
    none,
    // The weights or the sizes in the config do not fit together, as in a damaged file.
    mismatch,
    // A file that may be intact but asks for something that is not played.
    unsupported,
    // A runtime_error of neither specific type, such as the one for a missing key.
    other,
};

Kind buildErrorKind(const std::string& architecture, const json& config, std::size_t count,
                    const std::string& version = "0.5.4")
{
    // Handlers are tried in order, so the general one has to stay last or it would swallow the two
    // specific types.
    try
    {
        (void) build(architecture, config, count, version);
        return Kind::none;
    }
    catch (const neural::NamWeightMismatch&)
    {
        return Kind::mismatch;
    }
    catch (const neural::NamUnsupported&)
    {
        return Kind::unsupported;
    }
    catch (const std::runtime_error&)
    {
        return Kind::other;
    }
}

bool isWeightMismatch(const std::string& text) { return text.find("Weight mismatch") != std::string::npos; }

// The weight count of a WaveNet config as the format lays it out.
std::size_t waveNetCount(const json& config)
{
    // Starts at one for the single weight that belongs to no layer array. The keys are read
    // without checks, so the config must be complete.
    std::size_t count = 1;
    for (const auto& a : config["layers"])
    {
        const std::size_t c = a["channels"], in = a["input_size"], cond = a["condition_size"], head = a["head_size"],
                          k = a["kernel_size"];
        // A gated layer computes two signals per channel, which doubles the output of its
        // convolution and of its condition input.
        const std::size_t z = a["gated"].get<bool>() ? 2 * c : c;
        // Weights the array needs once. For 16 channels, 1 input, a head of 8 and no head bias
        // this is 16 + 128 = 144.
        count += c * in + head * c + (a["head_bias"].get<bool>() ? head : 0);
        // Weights for each dilation. Ungated with 16 channels, kernel 3 and 1 condition input: 768
        // + 16 + 16 + 256 + 16 = 1072, so ten dilations take 10720.
        count += a["dilations"].size() * (z * c * k + z + z * cond + c * c + c);
    }
    return count;
}

TEST(NamBuilder, TheTableHoldsTheFourClassicArchitectures)
{
    // The table is read only after this call. The comparison below includes the order, so adding
    // or moving an entry changes the result.
    neural::initialiseNamArchitectures();
    std::vector<std::string> names;
    for (const auto& entry : neural::namArchitectures())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Linear", "LSTM", "WaveNet", "ConvNet"}));
}

TEST(NamBuilder, TheStandardShapeTakesExactly13802Weights)
{
    const json config = fixtureJson("standard")["config"];
    // Checks the formula against the known total first; if the fixture itself changed, this stops
    // the test before the builder is blamed.
    ASSERT_EQ(waveNetCount(config), 13802u);
    EXPECT_EQ(buildError("WaveNet", config, 13802), "");
    // One too few, one too many, none, and exactly twice the count. Surplus weights are refused
    // just like missing ones, and the message has to name the expected number.
    for (const std::size_t count : {13801u, 13803u, 0u, 27604u})
    {
        const auto error = buildError("WaveNet", config, count);
        EXPECT_TRUE(isWeightMismatch(error)) << count << ": " << error;
        EXPECT_NE(error.find("13802"), std::string::npos) << error;
    }
}

TEST(NamBuilder, EveryArchitectureChecksItsExactCount)
{
    // An LSTM of hidden size 16 takes 16 × (4 × 17 + 6) + 17 = 1201. The last ConvNet takes 5 for
    // its head, 12 for a first layer with one input (4 × 2 + 4) and 36 for the second (4 × 4 × 2 +
    // 4). Its batch-normalised neighbour drops those biases but adds 17 weights per layer: 8 + 3 ×
    // 32 + 4 × 17 + 5 = 177.
    const struct
    {
        const char* architecture;
        json config;
        std::size_t count;
    } cases[] = {
        {"Linear", {{"receptive_field", 32}, {"bias", true}}, 33},
        {"Linear", {{"receptive_field", 32}, {"bias", false}}, 32},
        {"LSTM", {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 16}}, 1201}, // the Part's example
        {"LSTM", {{"num_layers", 2}, {"input_size", 1}, {"hidden_size", 8}, {"out_channels", 1}}, 905},
        {"ConvNet", {{"channels", 4}, {"dilations", {1, 2, 4, 8}}, {"batchnorm", true}, {"activation", "Tanh"}}, 177},
        {"ConvNet", {{"channels", 4}, {"dilations", {1, 2}}, {"batchnorm", false}, {"activation", "ReLU"}}, 5 + 12 + 36},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(buildError(c.architecture, c.config, c.count), "") << c.architecture << " " << c.config;
        for (const std::size_t wrong : {c.count - 1, c.count + 1})
            EXPECT_TRUE(isWeightMismatch(buildError(c.architecture, c.config, wrong))) << c.config << " " << wrong;
    }
    // Pins the whole message. Index 2 is the 1201-weight LSTM, so new rows belong after it.
    EXPECT_EQ(buildError("LSTM", cases[2].config, 1200), "Weight mismatch: LSTM expects 1201 weights, file has 1200");
}

TEST(NamBuilder, UnknownArchitecturesGiveNoNetwork)
{
    // Names have to match exactly: a change of case or a trailing space is enough to make one
    // unknown. The empty config is no obstacle, as no network is attempted.
    for (const char* name : {"Transformer", "wavenet", "", "LSTM ", "CatLSTM"})
        EXPECT_EQ(buildError(name, json::object(), 10), "<none>") << name;
}

TEST(NamBuilder, OnlyVersion05xIsPlayed)
{
    // Takes exactly one weight, so with a count of 1 the version is the only thing that can go
    // wrong.
    const json config = {{"receptive_field", 1}, {"bias", false}};
    for (const char* version : {"0.5.0", "0.5.4", "0.5.12"})
        EXPECT_EQ(buildError("Linear", config, 1, version), "") << version;
    // Besides other releases, this lists near misses: too few or too many parts, a letter for a
    // number, a prefix and a sign.
    for (const char* version : {"0.6.0", "1.0.0", "0.4.9", "0.5", "0.5.x", "", "v0.5.4", "0.5.4.1", "-0.5.4"})
    {
        const auto error = buildError("Linear", config, 1, version);
        EXPECT_NE(error.find("Unsupported NAM version"), std::string::npos) << version << ": " << error;
        EXPECT_FALSE(isWeightMismatch(error));
    }
    // The version is refused before the architecture is looked up.
    EXPECT_NE(buildError("Transformer", config, 1, "0.6.0").find("Unsupported"), std::string::npos);
}

TEST(NamBuilder, InconsistentWaveNetConfigsAreRefusedBeforeAnyWeightIsRead)
{
    const json standard = fixtureJson("standard")["config"];
    // The upper rows give sizes that contradict each other, such as one array's output not fitting
    // the next one's input. The lower rows have wrong types, missing keys or features that are not
    // played. A braced list of pairs such as {{"a", 1}} becomes a JSON object, which is how layers
    // stops being an array.
    const struct
    {
        const char* what;
        std::function<void(json&)> damage;
        bool damaged; // a "Weight mismatch" (damaged file) rather than an unplayable one
    } cases[] = {
        {"array 0 input_size 2", [](json& c) { c["layers"][0]["input_size"] = 2; }, true},
        {"array 0 condition_size 2", [](json& c) { c["layers"][0]["condition_size"] = 2; }, true},
        {"array 1 condition_size 3", [](json& c) { c["layers"][1]["condition_size"] = 3; }, true},
        {"array 1 input_size != array 0 channels", [](json& c) { c["layers"][1]["input_size"] = 8; }, true},
        {"array 0 head_size != array 1 channels", [](json& c) { c["layers"][0]["head_size"] = 4; }, true},
        {"array 1 channels != array 0 head_size", [](json& c) { c["layers"][1]["channels"] = 16; }, true},
        {"last head_size 0", [](json& c) { c["layers"][1]["head_size"] = 0; }, true},
        {"a head", [](json& c) { c["head"] = {{"channels", 2}}; }, false},
        {"gated is a string", [](json& c) { c["layers"][0]["gated"] = "false"; }, false},
        {"head_bias is a number", [](json& c) { c["layers"][1]["head_bias"] = 1; }, false},
        {"unknown activation", [](json& c) { c["layers"][0]["activation"] = "Swish42"; }, false},
        {"activation is a number", [](json& c) { c["layers"][0]["activation"] = 3; }, false},
        {"channels missing", [](json& c) { c["layers"][0].erase("channels"); }, false},
        {"channels a string", [](json& c) { c["layers"][0]["channels"] = "16"; }, false},
        {"channels fractional", [](json& c) { c["layers"][0]["channels"] = 15.5; }, false},
        {"layers not an array", [](json& c) { c["layers"] = {{"a", 1}}; }, false},
        {"a layer array not an object", [](json& c) { c["layers"][1] = 8; }, false},
        {"dilations not an array", [](json& c) { c["layers"][0]["dilations"] = 2; }, false},
        {"a dilation a string", [](json& c) { c["layers"][0]["dilations"][3] = "8"; }, false},
        {"config not an object", [](json& c) { c = json::array({1, 2}); }, false},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each row, because damage edits it in place.
        json config = standard;
        c.damage(config);
        // Run with the right count and a wrong one: the verdict has to be the same, which shows
        // that the config is judged before the count.
        for (const std::size_t count : {std::size_t{13802}, std::size_t{100}})
        {
            const auto error = buildError("WaveNet", config, count);
            EXPECT_NE(error, "") << c.what;
            EXPECT_NE(error, "<none>") << c.what;
            EXPECT_EQ(isWeightMismatch(error), c.damaged) << c.what << ": " << error;
            // Text and type have to agree, so neither can change without the other.
            EXPECT_EQ(buildErrorKind("WaveNet", config, count) == Kind::mismatch, c.damaged) << c.what;
        }
    }
}

TEST(NamBuilder, SizesOutOfRangeAreWeightMismatchesOfTheirConfig)
{
    const json standard = fixtureJson("standard")["config"];
    // Where a row changes the channels of array 1 to 0 or 257, it changes the head size of array 0
    // as well. The arrays then still agree, and the size itself is the only fault left.
    const struct
    {
        const char* what;
        std::function<void(json&)> damage;
    } waveNetCases[] = {
        {"channels 0", [](json& c) { c["layers"][1]["channels"] = 0; c["layers"][0]["head_size"] = 0; }},
        {"channels 257", [](json& c) { c["layers"][1]["channels"] = 257; c["layers"][0]["head_size"] = 257; }},
        {"channels 1e30", [](json& c) { c["layers"][1]["channels"] = 1e30; }},
        {"channels -3", [](json& c) { c["layers"][1]["channels"] = -3; }},
        {"channels 2^63", [](json& c) { c["layers"][1]["channels"] = 9223372036854775808u; }},
        {"kernel 65", [](json& c) { c["layers"][0]["kernel_size"] = 65; }},
        {"kernel 0", [](json& c) { c["layers"][0]["kernel_size"] = 0; }},
        {"dilation 65537", [](json& c) { c["layers"][0]["dilations"][0] = 65537; }},
        {"dilation 0", [](json& c) { c["layers"][0]["dilations"][0] = 0; }},
        {"no dilations", [](json& c) { c["layers"][0]["dilations"] = json::array(); }},
        {"257 layers", [](json& c) { c["layers"][0]["dilations"] = std::vector<int>(257, 1); }},
        {"257 layer arrays", [](json& c) {
             json same = c["layers"][1];
             same["input_size"] = 8;
             same["head_size"] = 8;
             // Inserting at the second position keeps the original first and last arrays at the
             // ends, while the total grows by 256.
             for (int i = 0; i < 256; ++i)
                 c["layers"].insert(c["layers"].begin() + 1, same);
         }},
        {"no layer arrays", [](json& c) { c["layers"] = json::array(); }},
        {"receptive field beyond 2^20", [](json& c) { c["layers"][0]["dilations"] = std::vector<int>(9, 65536); }},
        {"a history beyond 256 MiB", [](json& c) {
             // Eight dilations of 65536 with kernel 2 reach back 524288 samples, below the 2^20
             // limit on the receptive field. At 256 channels of 4-byte floats that is 512 MiB, so
             // the memory limit is what has to catch it.
             c["layers"][1]["channels"] = 256;
             c["layers"][0]["head_size"] = 256;
             c["layers"][1]["input_size"] = 16;
             c["layers"][1]["dilations"] = std::vector<int>(8, 65536);
             c["layers"][1]["kernel_size"] = 2;
         }},
    };
    for (const auto& c : waveNetCases)
    {
        json config = standard;
        c.damage(config);
        const auto error = buildError("WaveNet", config, 13802);
        // Two messages are allowed because a value such as 1e30 may be refused as not being an
        // integer before its range is looked at.
        EXPECT_TRUE((isWeightMismatch(error) && error.find("config out of range") != std::string::npos)
                    || error.find("must be an integer") != std::string::npos)
            << c.what << ": " << error;
    }

    // Sizes lie just or well outside the limits: 1048577 is 2^20 + 1, while 65 layers is one more
    // than the 64 that the counting case further down accepts.
    const struct
    {
        const char* architecture;
        json config;
    } otherCases[] = {
        {"LSTM", {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 5000}}},
        {"LSTM", {{"num_layers", 65}, {"input_size", 1}, {"hidden_size", 8}}},
        {"LSTM", {{"num_layers", 0}, {"input_size", 1}, {"hidden_size", 8}}},
        {"LSTM", {{"num_layers", 1}, {"input_size", 0}, {"hidden_size", 8}}},
        {"LSTM", {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 8}, {"out_channels", 0}}},
        {"Linear", {{"receptive_field", 0}, {"bias", true}}},
        {"Linear", {{"receptive_field", 1048577}, {"bias", true}}},
        {"ConvNet", {{"channels", 300}, {"dilations", {1}}, {"batchnorm", true}, {"activation", "Tanh"}}},
        {"ConvNet", {{"channels", 4}, {"dilations", {70000}}, {"batchnorm", true}, {"activation", "Tanh"}}},
    };
    for (const auto& c : otherCases)
    {
        // The count of 100 is wrong for these configs too, but the message has to speak of the
        // range, so sizes are checked before weights.
        const auto error = buildError(c.architecture, c.config, 100);
        EXPECT_TRUE(isWeightMismatch(error) && error.find("config out of range") != std::string::npos)
            << c.config << ": " << error;
    }
    // The range message gives no counts, unlike the one for a wrong number of weights.
    EXPECT_EQ(buildError("LSTM", otherCases[0].config, 100), "Weight mismatch: LSTM config out of range");
}

TEST(NamBuilder, LstmsOtherThanMonoAreRefusedButNotAsDamaged)
{
    for (const json& config : {json{{"num_layers", 1}, {"input_size", 2}, {"hidden_size", 4}},
                               json{{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 4}, {"out_channels", 2}}})
    {
        // The count the format gives such a file, so only the shape is wrong.
        const std::size_t in = config["input_size"], out = config.value("out_channels", 1);
        // The first config gives 4 × (4 × 6 + 6) + 5 = 125 weights, the second 4 × (4 × 5 + 6) +
        // 10 = 114.
        const std::size_t count = 4 * (4 * (in + 4) + 6) + 5 * out;
        const auto error = buildError("LSTM", config, count);
        EXPECT_NE(error, "") << config;
        EXPECT_FALSE(isWeightMismatch(error)) << error;
        // A caller that offers to repair or fetch a damaged file must not do so here, so the type
        // has to say unsupported.
        EXPECT_EQ(buildErrorKind("LSTM", config, count), Kind::unsupported) << error;
    }
}

TEST(NamBuilder, EachRefusalHasTheTypeItsTextNames)
{
    const json lstm{{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 16}};
    const json wavenet = fixtureJson("standard")["config"];
    json activation = wavenet;
    activation["layers"][0]["activation"] = "Swish42";
    json head = wavenet;
    head["head"] = {{"channels", 2}};
    // Covers each kind at least once. A hidden size out of range counts as a mismatch like a wrong
    // count does, and the row without input_size is the one that lands in other.
    const struct
    {
        const char* architecture;
        json config;
        std::size_t count;
        const char* version;
        Kind kind;
    } cases[] = {
        {"LSTM", lstm, 1201, "0.5.4", Kind::none},
        {"LSTM", lstm, 1200, "0.5.4", Kind::mismatch},
        {"LSTM", {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", 5000}}, 1, "0.5.4", Kind::mismatch},
        {"WaveNet", wavenet, 13801, "0.5.4", Kind::mismatch},
        {"WaveNet", activation, 13802, "0.5.4", Kind::unsupported},
        {"WaveNet", head, 13802, "0.5.4", Kind::unsupported},
        {"LSTM", lstm, 1201, "0.6.0", Kind::unsupported},
        {"LSTM", {{"num_layers", 1}, {"hidden_size", 16}}, 1201, "0.5.4", Kind::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildErrorKind(c.architecture, c.config, c.count, c.version), c.kind)
            << c.architecture << " " << c.config << ": " << buildError(c.architecture, c.config, c.count, c.version);
}

TEST(NamLstmShape, CountsItsWeightsInCheckedSixtyFourBitArithmetic)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // hidden 1 takes 4 × inputs + 12 weights: the widest input that still fits, and one more.
    constexpr std::int64_t widest = (max - 12) / 4;
    // The first layer takes hidden × (4 × (inputs + hidden) + 6), a later one has hidden in place
    // of inputs, and the output adds outputs × (hidden + 1). For 1, 3, 4, 2 that is 136 + 10 =
    // 146. The row with 64 layers exceeds 32 bits, so its terms are computed as int64_t.
    const struct
    {
        std::int64_t layers, inputs, hidden, outputs;
        std::int64_t count; // -1: out of range
    } cases[] = {
        {1, 1, 16, 1, 1201},
        {2, 1, 8, 1, 8 * (4 * 9 + 6) + 8 * (4 * 16 + 6) + 9},
        {1, 3, 4, 2, 4 * (4 * 7 + 6) + 5 * 2},
        {64, 1, 4096, 1, std::int64_t{4096} * (4 * 4097 + 6) + std::int64_t{63} * 4096 * (4 * 8192 + 6) + 4097},
        {1, widest, 1, 1, 4 * widest + 12},
        {1, widest + 1, 1, 1, -1},
        {1, max, 1, 1, -1},
        {1, 1, 1, max, -1},
    };
    for (const auto& c : cases)
    {
        const json config{{"num_layers", c.layers}, {"input_size", c.inputs}, {"hidden_size", c.hidden},
                          {"out_channels", c.outputs}};
        // Stands outside the try block: reading has to accept even the huge values, and the range
        // error may come only from counting.
        const auto shape = neural::NamLstmShape::read(config);
        if (c.count >= 0)
        {
            EXPECT_EQ(shape.weightCount(), c.count) << config;
            EXPECT_NO_THROW(shape.checkWeights(static_cast<std::size_t>(c.count))) << config;
            continue;
        }
        try
        {
            (void) shape.weightCount();
            // Reached only if counting returned a number, for instance one that had wrapped
            // around.
            ADD_FAILURE() << config << " counted";
        }
        catch (const neural::NamWeightMismatch& error)
        {
            EXPECT_STREQ(error.what(), "Weight mismatch: LSTM config out of range") << config;
        }
    }
}

TEST(NamBuilder, TheNetworkCarriesTheRateAndTheMetadataLoudness)
{
    const json config = {{"receptive_field", 1}, {"bias", false}};
    const std::vector<float> one = {1.0f};
    const struct
    {
        json metadata;
        double rate;
        // A loudness that is not a number is ignored rather than refused, and so is absent
        // metadata.
        bool hasLoudness;
    } cases[] = {{json{{"loudness", -21.5}}, 44100.0, true}, {json(), -1.0, false}, {json{{"loudness", "x"}}, 0.0, false}};
    for (const auto& c : cases)
    {
        const auto network = neural::buildNamNetwork("0.5.4", "Linear", config, c.metadata, one, c.rate);
        // Rates of 0 and -1 both come out as -1, the single value for an unknown rate.
        EXPECT_EQ(network->expectedSampleRate(), c.rate > 0 ? c.rate : -1.0);
        EXPECT_EQ(network->hasLoudness(), c.hasLoudness);
        EXPECT_EQ(network->numOutputChannels(), 1);
        // Loudness is dereferenced only when present, since the other rows have none.
        if (c.hasLoudness)
        {
            EXPECT_EQ(*network->loudness(), -21.5);
        }
    }
}
} // namespace
