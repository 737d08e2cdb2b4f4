/*
 * Builds small JSON models with random weights, runs each through the parsed network and through a
 * slow reference evaluator, and compares the outputs sample by sample. The helpers at the bottom
 * of the chain draw tensors and wrap them into layer documents; handModels() combines those into
 * whole models. expectMatchesReference() then hands the same document and input to referenceRun()
 * and to parseAidaNetwork(). The reference keeps its own history and recurrent state per layer, so
 * both sides must start from a cleared state and see the samples in the same order.
 */
#include "neural/aida/AidaParser.h"
#include "tests/neural/KernelSetParam.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Hand-sized models for every layer form, each checked against a plain double-precision
// evaluation of the same document written here from the layer definitions.
namespace
{
using nlohmann::json;
using Vector = std::vector<double>;

// ---- a naive double-precision reading of a document ----

double activate(const std::string& name, double x)
{
    if (name == "tanh")
        return std::tanh(x);
    if (name == "relu")
        return x > 0.0 ? x : 0.0;
    if (name == "sigmoid")
        return 1.0 / (1.0 + std::exp(-x));
    if (name == "elu")
        return x > 0.0 ? x : std::exp(x) - 1.0;
    // Every other name passes the value through unchanged; "linear" and the empty name both end
    // here.
    return x;
}

// Applies a layer's activation to its whole output. Softmax is handled apart because each result
// depends on all the others; the remaining names work value by value. A layer without the key gets
// the identity.
void activate(const json& layer, Vector& v)
{
    const std::string name = layer.value("activation", "");
    if (name == "softmax")
    {
        double sum = 0.0;
        // Replaces each value by its exponential while adding it up, so the next loop only has to
        // divide. For {0, 0} the values become 1 and 1, the sum 2 and the results 0.5 each.
        for (double& x : v)
            sum += (x = std::exp(x));
        for (double& x : v)
            x /= sum;
        return;
    }
    for (double& x : v)
        x = activate(name, x);
}

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// One layer of the document with the state it carries from sample to sample: past serves the
// convolutions, h and c the recurrent cells. All of it starts empty, and step() fills it as
// needed.
struct ReferenceLayer
{
    json spec;
    std::deque<Vector> past; // newest at the front
    Vector h, c;
};

// Runs one layer for one time step and returns its output, updating the layer's state on the way.
// The weights are read straight from the JSON by index, so the index order in each branch spells
// out the layout the document must have.
Vector step(ReferenceLayer& layer, const Vector& x)
{
    const json& s = layer.spec;
    const std::string type = s["type"];
    const json& w = s["weights"];
    if (type == "dense")
    {
        const size_t out = w[0][0].size();
        Vector y(out);
        for (size_t o = 0; o < out; ++o)
        {
            // The bias is optional for a dense layer: with only a kernel in the weights, the sum
            // starts at zero.
            y[o] = w.size() > 1 ? w[1][o].get<double>() : 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                y[o] += x[i] * w[0][i][o].get<double>();
        }
        activate(s, y);
        return y;
    }
    if (type == "lstm" || type == "gru")
    {
        const size_t units = w[1].size();
        // Creates the zero state on the first step; on later steps the size already fits and the
        // values are kept.
        layer.h.resize(units);
        layer.c.resize(units);
        // Sums one gate column and returns the input part and the recurrent part separately.
        // Columns run gate by gate, so with 13 units the second gate of unit 2 is column 13 + 2 =
        // 15. An LSTM has one flat row of biases, whereas a GRU has two: row 0 joins the input
        // part and row 1 the recurrent part.
        auto gate = [&](size_t column, bool recurrentBias) {
            double input = type == "lstm" ? w[2][column].get<double>() : w[2][0][column].get<double>();
            for (size_t i = 0; i < x.size(); ++i)
                input += x[i] * w[0][i][column].get<double>();
            double recurrent = recurrentBias ? w[2][1][column].get<double>() : 0.0;
            for (size_t j = 0; j < units; ++j)
                recurrent += layer.h[j] * w[1][j][column].get<double>();
            return std::pair{input, recurrent};
        };
        // The new hidden values are collected apart because gate() reads the whole of layer.h for
        // every unit. Writing them back inside the loop would feed later units a mix of old and
        // new state.
        Vector next(units);
        for (size_t j = 0; j < units; ++j)
        {
            if (type == "lstm")
            {
                auto sum = [&](size_t g) { auto [a, b] = gate(g * units + j, false); return a + b; };
                const double i = sigmoid(sum(0)), f = sigmoid(sum(1)), g = std::tanh(sum(2)), o = sigmoid(sum(3));
                // The cell can be updated in place: each unit reads only its own entry and gate()
                // doesn't use it.
                layer.c[j] = f * layer.c[j] + i * g;
                next[j] = o * std::tanh(layer.c[j]);
            }
            else
            {
                auto [zx, zh] = gate(j, true);
                auto [rx, rh] = gate(units + j, true);
                auto [hx, hh] = gate(2 * units + j, true);
                const double z = sigmoid(zx + zh), r = sigmoid(rx + rh);
                // r scales the recurrent sum together with its bias, after the matrix product,
                // which is why gate() keeps the two parts apart.
                const double candidate = std::tanh(hx + r * hh);
                next[j] = z * layer.h[j] + (1.0 - z) * candidate;
            }
        }
        layer.h = next;
        return next;
    }
    if (type == "conv1d")
    {
        const int k = s["kernel_size"][0], d = s["dilation"][0], groups = s.value("groups", 1);
        // The current sample goes in front, so an index into past is an age in steps. Nothing is
        // dropped, so the history grows by one vector per step.
        layer.past.push_front(x);
        const size_t out = w[1].size(), groupIn = w[0][0].size(), groupOut = out / static_cast<size_t>(groups);
        Vector y(out);
        for (size_t o = 0; o < out; ++o)
        {
            y[o] = w[1][o].get<double>();
            // Each output sees only its own group's inputs. With 6 inputs, 9 outputs and 3 groups,
            // groupIn is 2 and groupOut 3, so output 4 belongs to group 1 and reads inputs 2 and
            // 3.
            const size_t g = o / groupOut;
            for (int tap = 0; tap < k; ++tap)
            {
                // The last tap is the current sample and the first the oldest. For 3 taps at
                // dilation 3 the ages are 6, 3 and 0.
                const size_t age = static_cast<size_t>((k - 1 - tap) * d);
                // Steps from before the first sample count as zeros, so those taps add nothing.
                if (age >= layer.past.size())
                    continue;
                for (size_t r = 0; r < groupIn; ++r)
                    y[o] += layer.past[age][g * groupIn + r] * w[0][tap][r][o].get<double>();
            }
        }
        activate(s, y);
        return y;
    }
    if (type == "conv2d")
    {
        const int cin = s["num_filters_in"], fin = s["num_features_in"], cout = s["num_filters_out"];
        const int kt = s["kernel_size_time"], kf = s["kernel_size_feature"];
        const int d = s.value("dilation", 1), stride = s.value("strides", 1);
        const bool same = s.value("padding", "valid") == "same";
        // With "same" padding the output has fin / stride features, rounded up; otherwise only
        // full kernel positions count. 5 features at stride 2 give 3 with "same", while 4 features
        // under a kernel of 2 at stride 2 give 2 without padding.
        const int fout = same ? (fin + stride - 1) / stride : (fin - kf) / stride + 1;
        // The smaller half of the padding goes in front. For fin 5, kf 4, stride 2 and fout 3, the
        // total is 2 * 2 + 4 - 5 = 3, so 1 zero goes before the features and 2 after.
        const int padBefore = same ? std::max((fout - 1) * stride + kf - fin, 0) / 2 : 0;
        layer.past.push_front(x);
        Vector y(static_cast<size_t>(fout * cout));
        for (int o = 0; o < fout; ++o)
            for (int co = 0; co < cout; ++co)
            {
                double sum = w[1][co];
                for (int t = 0; t < kt; ++t)
                {
                    const size_t age = static_cast<size_t>((kt - 1 - t) * d);
                    if (age >= layer.past.size())
                        continue;
                    for (int f = 0; f < kf; ++f)
                    {
                        // Position in the unpadded input. In the example above, output 0 starts at
                        // feature -1 and output 2 covers features 3 to 6, so -1, 5 and 6 fall on
                        // padding and are skipped.
                        const int feature = o * stride + f - padBefore;
                        if (feature < 0 || feature >= fin)
                            continue;
                        for (int ci = 0; ci < cin; ++ci)
                            sum += layer.past[age][static_cast<size_t>(feature * cin + ci)]
                                   * w[0][t][f][ci][co].get<double>();
                    }
                }
                y[static_cast<size_t>(o * cout + co)] = sum;
            }
        activate(s, y);
        return y;
    }
    if (type == "prelu")
    {
        Vector y = x;
        for (size_t i = 0; i < y.size(); ++i)
        {
            // A single slope is shared by all channels; otherwise each channel has its own.
            const double alpha = w[0][0].size() == 1 ? w[0][0][0].get<double>() : w[0][0][i].get<double>();
            y[i] = y[i] >= 0.0 ? y[i] : alpha * y[i];
        }
        return y;
    }
    if (type == "batchnorm" || type == "batchnorm2d")
    {
        const size_t channels = w[0].size();
        const double epsilon = s["epsilon"];
        // Four arrays are gamma, beta, mean and variance; with two there are only mean and
        // variance, which then move up to positions 0 and 1.
        const bool affine = w.size() == 4;
        Vector y = x;
        for (size_t i = 0; i < y.size(); ++i)
        {
            // The 2D form has fewer channels than values, and its features repeat the same
            // channels. With 4 channels, value 6 uses channel 2.
            const size_t ch = i % channels;
            const double gamma = affine ? w[0][ch].get<double>() : 1.0, beta = affine ? w[1][ch].get<double>() : 0.0;
            const double mean = w[affine ? 2 : 0][ch], variance = w[affine ? 3 : 1][ch];
            y[i] = gamma * (y[i] - mean) / std::sqrt(variance + epsilon) + beta;
        }
        return y;
    }
    Vector y = x; // "activation"
    activate(s, y);
    return y;
}

// Evaluates a whole document sample by sample: each sample passes through every layer before the
// next one enters, as in the streaming network. The layers are created anew on each call, so a run
// starts with no history. Only the first value of the last layer is returned, so models should end
// in width 1.
Vector referenceRun(const json& document, const Vector& input)
{
    std::vector<ReferenceLayer> layers;
    for (const auto& spec : document["layers"])
        layers.push_back({spec, {}, {}, {}});
    Vector output;
    for (double x : input)
    {
        Vector v{x};
        for (auto& layer : layers)
            v = step(layer, v);
        output.push_back(v[0]);
    }
    return output;
}

// ---- hand-made documents ----

class Weights
{
public:
    // Draws all weights of a model from one generator. A tensor therefore depends on every draw
    // before it: adding or reordering tensors changes the ones that follow.
    explicit Weights(unsigned seed) : random(seed) {}

    json tensor(const std::vector<int>& dims, double low = -0.6, double high = 0.6)
    {
        return build(dims, 0, low, high);
    }

private:
    // Recurses one dimension per level and emits numbers only at the last, so {2, 3} gives two
    // arrays of three numbers. dims must hold at least one size.
    json build(const std::vector<int>& dims, size_t depth, double low, double high)
    {
        json a = json::array();
        std::uniform_real_distribution<double> uniform(low, high);
        // Numbers are rounded to float first, so holding them in single precision loses nothing
        // and the comparison doesn't measure rounding of the weights.
        for (int i = 0; i < dims[depth]; ++i)
            a.push_back(depth + 1 == dims.size() ? json(static_cast<float>(uniform(random)))
                                                 : build(dims, depth + 1, low, high));
        return a;
    }

    std::mt19937 random;
};

json layer(const std::string& type, int width, json weights, json extra = json::object())
{
    json l = {{"type", type}, {"shape", {nullptr, nullptr, width}}, {"weights", std::move(weights)}};
    // Merged last, so an entry in extra replaces a default key of the same name.
    l.update(extra);
    return l;
}

json dense(Weights& w, int in, int out, const std::string& activation = "")
{
    return layer("dense", out, {w.tensor({in, out}), w.tensor({out})}, {{"activation", activation}});
}

json model(std::vector<json> layers)
{
    return {{"in_shape", {nullptr, nullptr, 1}}, {"layers", layers}};
}

// Builds either form of batch normalisation. The presence of num_filters_in in extra selects the
// 2D type, and that count then also sets the shape. Variances are drawn from 0.1 to 2.0, so the
// square root in the reference stays real.
json batchnorm(Weights& w, int channels, bool affine, json extra = json::object())
{
    json arrays = affine ? json{w.tensor({channels}, 0.5, 1.5), w.tensor({channels}), w.tensor({channels}),
                                w.tensor({channels}, 0.1, 2.0)}
                         : json{w.tensor({channels}), w.tensor({channels}, 0.1, 2.0)};
    extra["epsilon"] = 0.001;
    return layer(extra.contains("num_filters_in") ? "batchnorm2d" : "batchnorm", extra.value("num_filters_in", channels),
                 arrays, extra);
}

json conv2d(Weights& w, int width, int filtersIn, int featuresIn, int filtersOut, int kt, int kf, int dilation,
            int stride, const std::string& padding, const std::string& activation)
{
    // width goes into the shape only. The models below pass the filter count there, not features
    // times filters.
    return layer("conv2d", width, {w.tensor({kt, kf, filtersIn, filtersOut}), w.tensor({filtersOut})},
                 {{"num_filters_in", filtersIn}, {"num_features_in", featuresIn}, {"num_filters_out", filtersOut},
                  {"kernel_size_time", kt}, {"kernel_size_feature", kf}, {"dilation", dilation},
                  {"strides", stride}, {"padding", padding}, {"activation", activation}});
}

// A named recipe for a document. make is called with a fresh Weights by the test, so the table
// itself holds no weights.
struct HandModel
{
    const char* name;
    std::function<json(Weights&)> make;
};

const std::vector<HandModel>& handModels()
{
    static const std::vector<HandModel> models = {
        {"prelu per channel",
         [](Weights& w) {
             return model({dense(w, 1, 5), layer("prelu", 5, {w.tensor({1, 5}, 0.05, 0.9)}), dense(w, 5, 1)});
         }},
        {"prelu shared",
         [](Weights& w) { return model({dense(w, 1, 6), layer("prelu", 6, {json{{0.25}}}), dense(w, 6, 1)}); }},
        {"batchnorm with gamma and beta",
         [](Weights& w) { return model({dense(w, 1, 6, "tanh"), batchnorm(w, 6, true), dense(w, 6, 1)}); }},
        {"batchnorm with mean and variance only",
         [](Weights& w) { return model({dense(w, 1, 6, "tanh"), batchnorm(w, 6, false), dense(w, 6, 1)}); }},
        {"grouped dilated conv1d",
         [](Weights& w) {
             // Each of the 3 groups takes 2 of the 6 inputs, hence the 2 in the kernel's
             // dimensions. Three taps at dilation 3 reach 6 steps back.
             return model({dense(w, 1, 6, "tanh"),
                           layer("conv1d", 9, {w.tensor({3, 2, 9}), w.tensor({9})},
                                 {{"kernel_size", {3}}, {"dilation", {3}}, {"groups", 3}, {"activation", "relu"}}),
                           dense(w, 9, 1)});
         }},
        {"conv1d of odd width",
         [](Weights& w) {
             return model({layer("conv1d", 5, {w.tensor({4, 1, 5}), w.tensor({5})},
                                 {{"kernel_size", {4}}, {"dilation", {2}}, {"activation", "tanh"}}),
                           dense(w, 5, 1)});
         }},
        {"conv2d over one feature, then batchnorm2d",
         [](Weights& w) {
             return model({conv2d(w, 5, 1, 1, 5, 3, 1, 2, 1, "valid", "tanh"),
                           batchnorm(w, 5, true, {{"num_filters_in", 5}, {"num_features_in", 1}}), dense(w, 5, 1)});
         }},
        {"conv2d over features with same padding and strides, then batchnorm2d",
         [](Weights& w) {
             // The 12 dense outputs are read as 4 features of 3 filters. At the far end, 2
             // features of 3 filters leave 6 values for the last dense layer.
             return model({dense(w, 1, 12, "tanh"),
                           // 4 features of 3 filters -> 4 features of 4 filters, one zero each side
                           conv2d(w, 4, 3, 4, 4, 2, 3, 1, 1, "same", "elu"),
                           batchnorm(w, 4, false, {{"num_filters_in", 4}, {"num_features_in", 4}}),
                           // 4 features of 4 filters -> 2 features (stride 2) of 3 filters
                           conv2d(w, 3, 4, 4, 3, 2, 2, 3, 2, "valid", ""), dense(w, 6, 1)});
         }},
        {"conv2d with same padding and a feature stride",
         [](Weights& w) {
             // 5 features of 2 filters -> 3 features (stride 2) of 2 filters
             return model({dense(w, 1, 10, "tanh"), conv2d(w, 2, 2, 5, 2, 1, 4, 1, 2, "same", "sigmoid"),
                           dense(w, 6, 1)});
         }},
        {"lstm of 13 units",
         [](Weights& w) {
             // Four gates of 13 units make the 52 columns. As 13 is no multiple of 8, some units
             // are left over after the last full vector.
             return model({dense(w, 1, 3, "tanh"),
                           layer("lstm", 13, {w.tensor({3, 52}), w.tensor({13, 52}), w.tensor({52})},
                                 {{"activation", "tanh"}}),
                           dense(w, 13, 1)});
         }},
        {"gru of 12 units",
         [](Weights& w) {
             // Three gates of 12 units make 36 columns, and the bias has two rows, one for the
             // input sums and one for the recurrent sums.
             return model({layer("gru", 12, {w.tensor({1, 36}), w.tensor({12, 36}), w.tensor({2, 36})},
                                 {{"activation", "tanh"}}),
                           dense(w, 12, 1)});
         }},
        {"lstm of 7 units into a gru of 20 (the 16-float set ends on 8-float vectors)",
         [](Weights& w) {
             return model({layer("lstm", 7, {w.tensor({1, 28}), w.tensor({7, 28}), w.tensor({28})},
                                 {{"activation", "tanh"}}),
                           layer("gru", 20, {w.tensor({7, 60}), w.tensor({20, 60}), w.tensor({2, 60})},
                                 {{"activation", "tanh"}}),
                           dense(w, 20, 1)});
         }},
    };
    return models;
}

// Gives the same 300 samples on each call, since the seed is fixed.
Vector testInput()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.5, 1.5);
    Vector input;
    // Every 50th sample may reach 6 instead of 1.5, which pushes the activations further out now
    // and then. Rounding to float gives the reference exactly the value the network receives.
    for (int i = 0; i < 300; ++i)
        input.push_back(static_cast<float>(i % 50 == 0 ? 4.0 * uniform(random) : uniform(random)));
    return input;
}

// Compares the parsed network with the reference over the whole input. The ASSERT macros return
// only from this helper, so after a failure the calling test carries on with its next model.
void expectMatchesReference(const json& document)
{
    const auto input = testInput();
    const auto expected = referenceRun(document, input);
    auto network = neural::parseAidaNetwork(document);
    ASSERT_NE(network, nullptr);
    network->reset();
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(network->forward(static_cast<float>(input[i])), expected[i], 1e-5) << "step " << i;
}

using AidaLayersOnKernels = kernel_test::OnEveryKernelSet;

TEST_P(AidaLayersOnKernels, HandMadeModelsMatchANaiveDoublePrecisionEvaluation)
{
    unsigned seed = 1;
    for (const auto& hand : handModels())
    {
        SCOPED_TRACE(hand.name);
        // Each model has its own fixed seed, so a model appended to the table leaves the weights
        // of the earlier ones alone.
        Weights weights(seed++);
        expectMatchesReference(hand.make(weights));
    }
}

INSTANTIATE_ON_EVERY_KERNEL_SET(AidaLayersOnKernels);

TEST(AidaLayers, EveryActivationMatchesItsDefinition)
{
    for (const char* name : {"tanh", "relu", "sigmoid", "softmax", "elu", "linear", ""})
    {
        SCOPED_TRACE(name);
        // The activation layer in the first model carries an empty weights array because step()
        // looks that key up for every type before telling them apart.
        Weights w(11);
        // As a layer of its own, and as a dense layer's own activation.
        expectMatchesReference(
            model({dense(w, 1, 7), layer("activation", 7, json::array(), {{"activation", name}}), dense(w, 7, 1)}));
        expectMatchesReference(model({dense(w, 1, 7, name), dense(w, 7, 1)}));
    }
}

TEST(AidaLayers, SaturatingInputsStayWithinToleranceOfExactTanhAndSigmoid)
{
    // Large pre-activations exercise the far ends of the vectorised exp.
    Weights w(5);
    // With inputs up to 6, the first layer's sums can reach 40 * 6 + 3 = 243 in magnitude, far
    // beyond where tanh is flat.
    json big = model({layer("dense", 8, {w.tensor({1, 8}, -40.0, 40.0), w.tensor({8}, -3.0, 3.0)},
                            {{"activation", "tanh"}}),
                      layer("dense", 8, {w.tensor({8, 8}, -30.0, 30.0), w.tensor({8})}, {{"activation", "sigmoid"}}),
                      dense(w, 8, 1)});
    expectMatchesReference(big);
}
} // namespace
