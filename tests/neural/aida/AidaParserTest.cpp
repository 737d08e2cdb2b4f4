/*
 * Checks how the AIDA-X parser answers bad documents, by damaging one good fixture at a time and
 * looking at what comes back. Each row of the table pairs a fixture with a function that edits its
 * JSON in place, and with the outcome to expect. The table test loads the fixture again for each
 * row, so damage does not carry over to the next one. A row ends in one of two ways: the parser
 * returns a null pointer without throwing, or it throws AidaParseError with a text that names the
 * fault. A second test parses undamaged fixtures and compares the layer widths.
 */
#include "neural/aida/AidaParser.h"
#include "tests/neural/aida/AidaTestFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace
{
using nlohmann::json;
using aida_test::fixtureDocument;

struct Case
{
    // Put into the failure output through SCOPED_TRACE, as the rows share the same check lines and
    // could not be told apart otherwise.
    const char* name;
    const char* fixture;
    // Takes the whole document by reference, so a row can also replace its root, as the array row
    // does.
    std::function<void(json&)> damage;
    const char* error; // expected part of the message; nullptr: no network, no error
};

// The index counts from 0 while the parser's messages count from 1, so layer(d, 1) is reported as
// "layer 2". The result refers into the document, so assigning to it is the damage itself. An
// index past the end would not fail: the non-const operator[] of nlohmann::json fills the array up
// with nulls.
json& layer(json& document, int index) { return document["layers"][static_cast<size_t>(index)]; }

// The error texts are searched for inside the message, so a row may leave out the layer prefix or
// the tail. A limit is tested with the first value beyond it, such as 1025 for a width of at most
// 1024.
const Case cases[] = {
    // No network: the file isn't a layer list this runtime can run.
    {"layers as an object", "keras_lstm", [](json& d) { d["layers"] = json::object(); }, nullptr},
    {"in_shape as a number", "keras_lstm", [](json& d) { d["in_shape"] = 1; }, nullptr},
    {"no in_shape", "keras_lstm", [](json& d) { d.erase("in_shape"); }, nullptr},
    {"an unknown layer type", "keras_lstm", [](json& d) { layer(d, 1)["type"] = "attention"; }, nullptr},
    {"an unknown type after a broken layer", "keras_lstm",
     [](json& d) {
         // The broken layer comes before the unknown type, yet no error is expected. The parser
         // therefore may not report the first fault it meets before it has looked at the types of
         // the later layers.
         layer(d, 0)["weights"] = "none";
         layer(d, 2)["type"] = "lambda";
     },
     nullptr},
    {"a document that is an array", "keras_lstm", [](json& d) { d = json::array({d}); }, nullptr},

    // Errors with a clear text.
    {"a weight given as a string", "keras_lstm", [](json& d) { layer(d, 1)["weights"][1][2][3] = "0.5"; },
     "layer 2 (\"lstm\"): recurrent kernel should be [8][32]; found a string at [2][3]"},
    {"a kernel row missing", "keras_gru",
     [](json& d) { layer(d, 1)["weights"][0].erase(layer(d, 1)["weights"][0].begin()); },
     "layer 2 (\"gru\"): kernel should be [8][24]; found 7 entries at its top"},
    {"a shape that does not match the weights", "keras_lstm_1d", [](json& d) { layer(d, 0)["shape"][2] = 9; },
     "layer 1 (\"lstm\"): kernel should be [1][36]"},
    {"sizes that do not chain", "keras_dense", [](json& d) { layer(d, 1)["shape"][1] = 7; },
     "layer 2 (\"activation\"): \"shape\" gives 7 values per step, but its input has 8"},
    {"strides 2", "keras_conv", [](json& d) { layer(d, 1)["strides"] = json::array({2}); },
     "layer 2 (\"conv1d\"): \"strides\" other than 1 cannot run one step at a time"},
    {"empty layers", "keras_lstm", [](json& d) { d["layers"] = json::array(); }, "model: \"layers\" is empty"},
    {"a last layer of width 0", "keras_lstm", [](json& d) { layer(d, 2)["shape"][2] = 0; },
     "layer 3 (\"dense\"): the last entry of \"shape\" is 0; it must be from 1 to 1024"},
    {"a weight beyond float range", "keras_lstm", [](json& d) { layer(d, 2)["weights"][1][0] = 1e39; },
     "layer 3 (\"dense\"): bias should be [1]; found a value that is not a finite float"},
    {"an unknown activation", "keras_dense", [](json& d) { layer(d, 3)["activation"] = "swish"; },
     "layer 4 (\"activation\"): unknown activation \"swish\""},
    {"an activation that is not a string", "keras_gru", [](json& d) { layer(d, 2)["activation"] = 3; },
     "\"activation\" must be a string, not number"},
    {"an lstm cell of another activation", "keras_lstm", [](json& d) { layer(d, 1)["activation"] = "relu"; },
     "only the tanh cell runs, not \"relu\""},
    {"a type that is not a string", "keras_lstm", [](json& d) { layer(d, 0)["type"] = 5; },
     "layer 1: \"type\" must be a string, not number"},
    {"a layer that is not an object", "keras_lstm", [](json& d) { layer(d, 0) = json::array(); },
     "layer 1: must be an object, not array"},
    {"a layer without weights", "keras_lstm", [](json& d) { layer(d, 2).erase("weights"); },
     "layer 3 (\"dense\"): \"weights\" is missing"},
    {"a width above 1024", "keras_lstm_1d",
     [](json& d) { layer(d, 0)["shape"][2] = 1025; }, "it must be from 1 to 1024"},
    {"a kernel above 64", "keras_conv", [](json& d) { layer(d, 1)["kernel_size"] = json::array({65}); },
     "\"kernel_size\" is 65; it must be from 1 to 64"},
    {"a dilation above 4096", "keras_conv", [](json& d) { layer(d, 1)["dilation"] = json::array({4097}); },
     "\"dilation\" is 4097; it must be from 1 to 4096"},
    {"a size given as a float", "keras_conv", [](json& d) { layer(d, 1)["kernel_size"] = json::array({3.0}); },
     "\"kernel_size\" must be an integer, not number"},
    {"groups that do not divide the channels", "keras_conv", [](json& d) { layer(d, 5)["groups"] = 3; },
     "layer 6 (\"conv1d\"): \"groups\" 3 does not divide its 4 inputs and 6 outputs"},
    {"more than 64 layers", "keras_dense",
     [](json& d) {
         // At 64 layers the condition still holds, so the loop stops at 65, the smallest count
         // that is refused.
         while (d["layers"].size() <= 64)
             d["layers"].push_back(layer(d, 1));
     },
     "model: \"layers\" holds 65 layers; at most 64 run"},
    {"several inputs per step", "keras_lstm", [](json& d) { d["in_shape"][2] = 2; },
     "model: the network takes 2 values per step; only one value per step can be fed"},
    {"an in_shape ending in null", "keras_lstm", [](json& d) { d["in_shape"] = {nullptr, nullptr}; },
     "model: the last entry of \"in_shape\" must be an integer, not null"},
    {"a batchnorm of three arrays", "keras_conv", [](json& d) { layer(d, 2)["weights"].erase(0); },
     "layer 3 (\"batchnorm\"): \"weights\" holds 3 arrays"},
    {"a batchnorm whose variance cancels epsilon", "keras_conv",
     [](json& d) { layer(d, 6)["weights"][1][0] = -5.0; }, "variance + epsilon must be positive (channel 0)"},
    {"a batchnorm without epsilon", "keras_conv", [](json& d) { layer(d, 2).erase("epsilon"); },
     "\"epsilon\" is missing"},
    {"a prelu alpha of the wrong length", "keras_conv", [](json& d) { layer(d, 3)["weights"][0][0].erase(0); },
     "alpha should be [1][4]; found 3 entries at [0]"},
    {"a conv1d history beyond 32 MiB", "keras_conv",
     [](json& d) {
         // 64 channels × ((64 − 1) × 4096 + 1) steps is 16.5 million floats.
         layer(d, 0)["shape"][2] = 64;
         // Layer 1 now has 64 outputs, so its weights must follow: a [1][64] kernel and 64 biases.
         // If they did not fit the new shape, the parser could complain about this layer instead
         // of the convolution.
         layer(d, 0)["weights"] = json::array({json::array({json(std::vector<float>(64, 0.1f))}), std::vector<float>(64)});
         auto& conv = layer(d, 1);
         // Kernel size and dilation both sit exactly on their upper limits, so neither is refused
         // by itself. Only together are they too much: 16,515,136 floats of 4 bytes are about 63
         // MiB, nearly twice the limit.
         conv["kernel_size"] = json::array({64});
         conv["dilation"] = json::array({4096});
         // With no weights present, the expected message can only come from a check of the history
         // size that runs before the kernel is compared with its shape.
         conv["weights"] = json::array();
     },
     "the convolution history would need more than 32 MiB"},
};

TEST(AidaParser, DamagedDocumentsGiveNoNetworkOrAClearError)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto document = fixtureDocument(c.fixture);
        c.damage(document);
        if (c.error == nullptr)
        {
            // This call is outside the try block, so a row that throws here ends the whole test as
            // a failure and the rows after it do not run.
            EXPECT_EQ(neural::parseAidaNetwork(document), nullptr);
            continue;
        }
        try
        {
            neural::parseAidaNetwork(document);
            // Reached whenever the parser returns, so a null pointer is as much a failure here as
            // a network.
            ADD_FAILURE() << "expected the error: " << c.error;
        }
        catch (const neural::AidaParseError& error)
        {
            // The full message is printed on a mismatch, because the search result alone would not
            // show what the parser said.
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
}

TEST(AidaParser, ReadsTheWidthsFromTheLastEntriesOfTheShapes)
{
    // keras_conv's time axis of 100 and the null batch axes play no part.
    auto network = neural::parseAidaNetwork(fixtureDocument("keras_conv"));
    // Later lines dereference the network, so the test has to stop here if there is none.
    ASSERT_NE(network, nullptr);
    // Index 1 and index 5 are the conv1d layers, which take the width from 8 to 4 and from 4 to 6.
    // The batchnorm and prelu layers between them keep the width they are given.
    const int widths[] = {8, 4, 4, 4, 4, 6, 6, 6, 1};
    // Asserted before the loop, which would otherwise ask for layers that do not exist.
    ASSERT_EQ(network->layerCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(network->layer(i).outSize(), widths[i]) << "layer " << i;

    // A dense layer without bias adds zero; keras_dense's last three have none.
    EXPECT_NE(neural::parseAidaNetwork(fixtureDocument("keras_dense")), nullptr);
}
} // namespace
