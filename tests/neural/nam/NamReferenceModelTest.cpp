// The runtime against plain double-precision models of the format written straight from its
// description (the reference renders cover only a few shapes): random WaveNets, ConvNets, LSTMs
// and Linears of odd sizes, both kernel sets, every activation.

#include "tests/neural/KernelSetParam.h"
#include "tests/neural/nam/NamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
using nlohmann::json;
using Vector = std::vector<double>;

// The tests pick from this list with % 7, so its length and that number must change together.
const char* const activationNames[] = {"Tanh", "Sigmoid", "ReLU", "LeakyReLU", "Hardtanh", "SiLU", "Hardswish"};

double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Takes the names as the config spells them. A name that matches none of the comparisons ends up
// as Hardswish, so a new activation needs its own branch before the last line.
double activate(const std::string& name, double x)
{
    if (name == "Tanh")
        return std::tanh(x);
    if (name == "Sigmoid")
        return sigmoid(x);
    if (name == "ReLU")
        return x > 0 ? x : 0;
    if (name == "LeakyReLU")
        return x > 0 ? x : 0.01 * x;
    if (name == "Hardtanh")
        return std::clamp(x, -1.0, 1.0);
    if (name == "SiLU")
        return x * sigmoid(x);
    return x <= -3 ? 0.0 : x >= 3 ? x : x * (x + 3) / 6; // Hardswish
}

// Reads the flat weights in the format's order.
struct Reader
{
    // Only a reference, so the weights must outlive the reader.
    const std::vector<float>& weights;
    std::size_t at = 0;
    // at() throws when the weights run out, and the callers compare the final position with the
    // size, so a layout that is too long or too short is noticed either way.
    double next() { return weights.at(at++); }
    // rows × columns, row by row
    std::vector<Vector> matrix(int rows, int columns)
    {
        // The column runs fastest: a 2 × 3 matrix takes weights 0 to 2 for its first row and 3 to
        // 5 for its second.
        std::vector<Vector> m(static_cast<std::size_t>(rows), Vector(static_cast<std::size_t>(columns)));
        for (auto& row : m)
            for (auto& w : row)
                w = next();
        return m;
    }
    Vector vector(int n)
    {
        Vector v(static_cast<std::size_t>(n));
        for (auto& w : v)
            w = next();
        return v;
    }
};

// Each row of m needs at least as many entries as x, since the inner loop runs over the length of
// x.
Vector times(const std::vector<Vector>& m, const Vector& x)
{
    Vector y(m.size(), 0.0);
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t j = 0; j < x.size(); ++j)
            y[r] += m[r][j] * x[j];
    return y;
}

// Goes by the length of y, so x must not be shorter.
void add(Vector& y, const Vector& x)
{
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += x[i];
}

// ---- WaveNet, sample by sample with the whole history kept ----
std::vector<float> referenceWaveNet(const json& config, const std::vector<float>& weights, const std::vector<float>& x)
{
    // One dilated layer. Its history gains one entry per sample and is never trimmed, so
    // history[t] is simply the input at time t and no ring buffer can hide an indexing error.
    struct Layer
    {
        int dilation;
        std::vector<std::vector<Vector>> taps; // [k][out][in]
        Vector convBias, mixin, mixBias;
        std::vector<Vector> mix;
        std::vector<Vector> history; // the layer input at every time
    };
    // Layers that share a channel count, a kernel size and an activation. The first five members
    // are filled in this order from the config, so reordering them breaks the braces below.
    struct Array
    {
        int channels, kernel;
        bool gated, headBias;
        std::string activation;
        std::vector<Vector> rechannel, head;
        Vector headBiasValues;
        std::vector<Layer> layers;
    };
    Reader read{weights};
    std::vector<Array> arrays;
    for (const auto& a : config["layers"])
    {
        Array array{a["channels"], a["kernel_size"], a["gated"], a["head_bias"], a["activation"], {}, {}, {}, {}};
        // A gated layer computes twice the channels: the first c rows are the signal, the next c
        // its gate.
        const int c = array.channels, z = array.gated ? 2 * c : c, k = array.kernel;
        array.rechannel = read.matrix(c, a["input_size"]);
        for (const int d : a["dilations"])
        {
            Layer layer;
            layer.dilation = d;
            layer.taps.assign(static_cast<std::size_t>(k), std::vector<Vector>(static_cast<std::size_t>(z), Vector(static_cast<std::size_t>(c))));
            // In the weights the tap runs fastest, although taps is indexed by tap first. With 2
            // channels and a kernel of 3, weight 3 goes to taps[0][0][1].
            for (int o = 0; o < z; ++o)
                for (int i = 0; i < c; ++i)
                    for (int t = 0; t < k; ++t)
                        layer.taps[static_cast<std::size_t>(t)][static_cast<std::size_t>(o)][static_cast<std::size_t>(i)] = read.next();
            // These four reads follow the layout. The bias and the mixin have the same length, so
            // swapping them would pass the count check and only show in the output.
            layer.convBias = read.vector(z);
            layer.mixin = read.vector(z); // z × 1
            layer.mix = read.matrix(c, c);
            layer.mixBias = read.vector(c);
            array.layers.push_back(std::move(layer));
        }
        array.head = read.matrix(a["head_size"], c);
        // Without a head bias nothing is read; zeros stand in so that the sum below needs no case
        // of its own.
        array.headBiasValues = array.headBias ? read.vector(a["head_size"]) : Vector(a["head_size"].get<std::size_t>(), 0.0);
        arrays.push_back(std::move(array));
    }
    // The scale comes from the last weight; the head_scale entry of the config is not read here.
    const double headScale = read.next();
    EXPECT_EQ(read.at, weights.size());

    std::vector<float> y;
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        Vector input = {x[t]};
        Vector headSum;
        for (std::size_t a = 0; a < arrays.size(); ++a)
        {
            Array& array = arrays[a];
            const auto c = static_cast<std::size_t>(array.channels);
            Vector h = times(array.rechannel, input);
            // Only the first array starts its head sum at zero. Later ones go on from the head
            // output of the array before, whose head_size must therefore equal their channels.
            if (a == 0)
                headSum.assign(c, 0.0);
            for (auto& layer : array.layers)
            {
                // Stored before the convolution, because the last tap reads the entry for the
                // present sample.
                layer.history.push_back(h);
                Vector z = layer.convBias;
                for (int k = 0; k < array.kernel; ++k)
                {
                    // The last tap is the present. With a kernel of 3 and a dilation of 4, taps 0,
                    // 1 and 2 look back 8, 4 and 0 samples. A time before the first sample adds
                    // nothing, as if the input had been zero.
                    const long back = static_cast<long>(array.kernel - 1 - k) * layer.dilation;
                    const long at = static_cast<long>(t) - back;
                    if (at >= 0)
                        add(z, times(layer.taps[static_cast<std::size_t>(k)], layer.history[static_cast<std::size_t>(at)]));
                }
                // The condition is the raw input sample in every array, not the signal passed on
                // from the array before.
                for (std::size_t r = 0; r < z.size(); ++r)
                    z[r] += layer.mixin[r] * x[t];
                Vector activated(c);
                // With 3 channels, row 1 is multiplied by the sigmoid of row 4.
                for (std::size_t r = 0; r < c; ++r)
                    activated[r] = array.gated ? activate(array.activation, z[r]) * sigmoid(z[c + r])
                                               : activate(array.activation, z[r]);
                // The head takes the activated signal before the 1 × 1 mix; the next layer gets
                // the layer input plus the mixed signal and its bias.
                add(headSum, activated);
                Vector next = h;
                add(next, times(layer.mix, activated));
                add(next, layer.mixBias);
                h = next;
            }
            input = h;
            // The head output replaces the sum, either as the start of the next array or, after
            // the last one, as the network output.
            Vector headOut = times(array.head, headSum);
            add(headOut, array.headBiasValues);
            headSum = headOut;
        }
        // With a head_size of 2 the second head output is computed but not used.
        y.push_back(static_cast<float>(headScale * headSum[0]));
    }
    return y;
}

// ---- ConvNet ----
std::vector<float> referenceConvNet(const json& config, const std::vector<float>& weights, const std::vector<float>& x)
{
    Reader read{weights};
    const int c = config["channels"];
    const bool batchnorm = config["batchnorm"];
    const std::string act = config["activation"];
    // One convolution of kernel size 2 with its optional batch norm; mean, variance, scale, shift
    // and epsilon are filled only when batch norm is on.
    struct Block
    {
        int inputs, dilation;
        std::vector<std::vector<Vector>> taps; // [k][out][in]
        Vector bias, mean, variance, scale, shift;
        double epsilon = 0;
        std::vector<Vector> history;
    };
    std::vector<Block> blocks;
    for (const int d : config["dilations"])
    {
        Block b;
        // The first block sees the mono input, the later ones the c channels of the block before.
        b.inputs = blocks.empty() ? 1 : c;
        b.dilation = d;
        b.taps.assign(2, std::vector<Vector>(static_cast<std::size_t>(c), Vector(static_cast<std::size_t>(b.inputs))));
        for (int o = 0; o < c; ++o)
            for (int i = 0; i < b.inputs; ++i)
                for (int k = 0; k < 2; ++k)
                    b.taps[static_cast<std::size_t>(k)][static_cast<std::size_t>(o)][static_cast<std::size_t>(i)] = read.next();
        if (batchnorm)
        {
            // With batch norm the convolution has no bias in the weights. The zeros let the sample
            // loop start from b.bias in both cases.
            b.bias.assign(static_cast<std::size_t>(c), 0.0);
            b.mean = read.vector(c);
            b.variance = read.vector(c);
            b.scale = read.vector(c);
            b.shift = read.vector(c);
            b.epsilon = read.next();
        }
        else
            b.bias = read.vector(c);
        blocks.push_back(std::move(b));
    }
    const Vector head = read.vector(c);
    const double headBias = read.next();
    EXPECT_EQ(read.at, weights.size());

    std::vector<float> y;
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        Vector h = {x[t]};
        for (auto& b : blocks)
        {
            // Tap 1 is the present and tap 0 lies one dilation back. With a dilation of 4, samples
            // 0 to 3 use tap 1 only, and sample 4 is the first to reach history[0].
            b.history.push_back(h);
            Vector z = b.bias;
            add(z, times(b.taps[1], h));
            if (t >= static_cast<std::size_t>(b.dilation))
                add(z, times(b.taps[0], b.history[t - static_cast<std::size_t>(b.dilation)]));
            for (std::size_t r = 0; r < z.size(); ++r)
            {
                // Normalised before the activation. For z = 3, mean 1, variance plus epsilon 4,
                // scale 2 and shift 0.5 this gives 2 / 2 * 2 + 0.5 = 2.5.
                if (batchnorm)
                    z[r] = (z[r] - b.mean[r]) / std::sqrt(b.variance[r] + b.epsilon) * b.scale[r] + b.shift[r];
                z[r] = activate(act, z[r]);
            }
            h = z;
        }
        double out = headBias;
        for (std::size_t r = 0; r < h.size(); ++r)
            out += head[r] * h[r];
        y.push_back(static_cast<float>(out));
    }
    return y;
}

// ---- LSTM ----
std::vector<float> referenceLstm(const json& config, const std::vector<float>& weights, const std::vector<float>& x)
{
    Reader read{weights};
    const int layers = config["num_layers"], hidden = config["hidden_size"];
    // One layer: w and b hold all four gates stacked, while h and c are the state carried from
    // sample to sample.
    struct Layer
    {
        std::vector<Vector> w;
        Vector b, h, c;
    };
    std::vector<Layer> stack;
    for (int l = 0; l < layers; ++l)
    {
        Layer layer;
        // The columns are the layer's input followed by its own hidden state: with 8 units the
        // first layer is 32 × 9 and the others 32 × 16.
        layer.w = read.matrix(4 * hidden, (l == 0 ? 1 : hidden) + hidden);
        layer.b = read.vector(4 * hidden);
        // The starting state is part of the weights, so a run need not begin at zero.
        layer.h = read.vector(hidden);
        layer.c = read.vector(hidden);
        stack.push_back(std::move(layer));
    }
    const Vector head = read.vector(hidden);
    const double headBias = read.next();
    EXPECT_EQ(read.at, weights.size());

    std::vector<float> y;
    const auto H = static_cast<std::size_t>(hidden);
    for (const float sample : x)
    {
        Vector input = {sample};
        for (auto& layer : stack)
        {
            Vector xh = input;
            xh.insert(xh.end(), layer.h.begin(), layer.h.end());
            // z is complete before the loop changes h, so all units see the hidden state of the
            // previous sample.
            Vector z = times(layer.w, xh);
            add(z, layer.b);
            for (std::size_t i = 0; i < H; ++i)
            {
                // The rows of z come in groups of H: input gate, forget gate, candidate, output
                // gate. c must be updated first because h is made from the new cell value.
                layer.c[i] = sigmoid(z[H + i]) * layer.c[i] + sigmoid(z[i]) * std::tanh(z[2 * H + i]);
                layer.h[i] = sigmoid(z[3 * H + i]) * std::tanh(layer.c[i]);
            }
            // The next layer reads this layer's output for the same sample, without a delay.
            input = layer.h;
        }
        double out = headBias;
        for (std::size_t i = 0; i < H; ++i)
            out += head[i] * input[i];
        y.push_back(static_cast<float>(out));
    }
    return y;
}

// ---- Linear: weight k multiplies x[t - k] ----
std::vector<float> referenceLinear(const json& config, const std::vector<float>& weights, const std::vector<float>& x)
{
    const int taps = config["receptive_field"];
    // The bias follows the taps: with 5 taps it is weights[5].
    const double bias = config["bias"].get<bool>() ? weights.back() : 0.0;
    std::vector<float> y;
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        double out = bias;
        // The second condition ends the sum at the first sample; earlier input counts as zero.
        for (int k = 0; k < taps && static_cast<std::size_t>(k) <= t; ++k)
            out += static_cast<double>(weights[static_cast<std::size_t>(k)]) * x[t - static_cast<std::size_t>(k)];
        y.push_back(static_cast<float>(out));
    }
    return y;
}

// Compares the runtime with a reference model over the runtime's prewarm and a test signal.
void compare(neural::NamKernelPath path, const std::string& architecture, const json& config, std::size_t count,
             std::mt19937& random,
             const std::function<std::vector<float>(const json&, const std::vector<float>&, const std::vector<float>&)>& reference,
             double weightScale, const std::function<void(std::vector<float>&)>& adjust = nullptr)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> weights(count);
    for (auto& w : weights)
        w = static_cast<float>(weightScale) * uniform(random);
    // Runs on the finished random weights, so a model can repair values it can't take, and both
    // sides then use the same ones.
    if (adjust)
        adjust(weights);
    std::vector<float> signal(3000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.6f * std::sin(0.013f * static_cast<float>(i)) + 0.3f * uniform(random);

    {
        auto network = neural::buildNamNetwork("0.5.4", architecture, config, json(), weights, 48000.0, path);
        // A failed ASSERT leaves only this function; the caller's loop goes on with its next
        // trial.
        ASSERT_TRUE(network);
        network->reset(48000.0, 64);
        // Uneven blocks, so that state carried across block borders is tested along with the
        // arithmetic.
        const auto output = nam_test::render(*network, signal, {64, 1, 13});

        // reset has already run this many samples through the network, so the reference gets as
        // many zeros first and their outputs are dropped. With a prewarm of 23 it sees 3023
        // samples and 3000 are compared.
        std::vector<float> input(static_cast<std::size_t>(network->prewarmedSamples()), 0.0f);
        input.insert(input.end(), signal.begin(), signal.end());
        auto expected = reference(config, weights, input);
        expected.erase(expected.begin(), expected.begin() + network->prewarmedSamples());
        // Starting at 1 makes the tolerance absolute for quiet outputs and relative for loud ones:
        // a peak of 50 allows 5e-3.
        double peak = 1.0;
        for (const float v : expected)
            peak = std::max(peak, static_cast<double>(std::abs(v)));
        EXPECT_LE(nam_test::maxAbsDifference(output, expected), 1e-4 * peak)
            << architecture << " " << config << " with " << neural::namKernels(path).name;
    }
}

using NamReferenceModel = kernel_test::OnEveryKernelSet;

TEST_P(NamReferenceModel, RandomWaveNetsOfEveryShapeMatchThePlainModel)
{
    std::mt19937 random(1234);
    // Sizes just above 8 and 16 leave a remainder after whole groups of eight.
    const int channelChoices[] = {1, 2, 3, 5, 8, 9, 16, 17};
    for (int trial = 0; trial < 24; ++trial)
    {
        json arrays = json::array();
        const int arrayCount = 1 + trial % 3;
        // All channel counts are drawn first, since an array's head_size is the channel count of
        // the array after it.
        std::vector<int> channels;
        for (int a = 0; a < arrayCount; ++a)
            channels.push_back(channelChoices[random() % 8]);
        for (int a = 0; a < arrayCount; ++a)
        {
            json dilations = json::array();
            // n is drawn once in the loop's initialiser; in the condition it would be drawn anew
            // on each pass.
            for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
                dilations.push_back(std::vector<int>{1, 2, 3, 7, 16}[random() % 5]);
            // Neighbours must fit: with channels 3 and 8, the first array has head_size 8 and the
            // second input_size 3. Dividing trial by 3 before the parity test lets each array
            // count meet both gating patterns.
            arrays.push_back({{"input_size", a == 0 ? 1 : channels[static_cast<std::size_t>(a - 1)]},
                              {"condition_size", 1},
                              {"head_size", a + 1 < arrayCount ? channels[static_cast<std::size_t>(a + 1)] : 1 + trial % 2},
                              {"channels", channels[static_cast<std::size_t>(a)]},
                              {"kernel_size", 1 + static_cast<int>(random() % 4)},
                              {"dilations", dilations},
                              {"activation", activationNames[(trial + a) % 7]},
                              {"gated", (trial / 3 + a) % 2 == 1},
                              {"head_bias", random() % 2 == 0}});
        }
        const json config = {{"layers", arrays}, {"head", nullptr}, {"head_scale", 0.02}};
        // The count as the format lays it out.
        std::size_t count = 1;
        for (const auto& a : arrays)
        {
            const std::size_t c = a["channels"], in = a["input_size"], head = a["head_size"], k = a["kernel_size"];
            const std::size_t z = a["gated"].get<bool>() ? 2 * c : c;
            // Must agree with the reads in referenceWaveNet. One ungated array with 2 channels,
            // kernel 3, one dilation, head_size 1 and no head bias has 4 + 22 weights, and the
            // head scale makes 27.
            count += c * in + head * c + (a["head_bias"].get<bool>() ? head : 0);
            count += a["dilations"].size() * (z * c * k + z + z + c * c + c);
        }
        compare(namPath(), "WaveNet", config, count, random, referenceWaveNet, 0.4);
    }
}

TEST_P(NamReferenceModel, RandomConvNetsMatchThePlainModel)
{
    std::mt19937 random(99);
    for (int trial = 0; trial < 12; ++trial)
    {
        const int c = std::vector<int>{1, 3, 4, 8, 9, 16}[static_cast<std::size_t>(trial % 6)];
        const bool batchnorm = trial % 2 == 0;
        json dilations = json::array();
        for (int i = 0, n = 1 + trial % 4; i < n; ++i)
            dilations.push_back(1 << (random() % 5));
        const json config = {{"channels", c}, {"dilations", dilations}, {"batchnorm", batchnorm},
                             {"activation", activationNames[trial % 7]}};
        // The head has one weight per channel and a bias.
        std::size_t count = static_cast<std::size_t>(c) + 1;
        // For 3 channels with batch norm and two blocks the total is 4 + (6 + 13) + (18 + 13) =
        // 54.
        for (std::size_t b = 0; b < dilations.size(); ++b)
            count += static_cast<std::size_t>(c) * (b == 0 ? 1 : c) * 2 + (batchnorm ? 4 * c + 1 : c);
        // Batch-norm variances and epsilons are positive.
        const auto positiveVariances = [&](std::vector<float>& w) {
            // Walks the same layout as referenceConvNet. In the first block with 3 channels the
            // variances are at 9 to 11 and the epsilon at 18. Without this step a negative weight
            // could end up under the square root and give NaN.
            std::size_t at = 0;
            for (std::size_t b = 0; b < dilations.size(); ++b)
            {
                at += static_cast<std::size_t>(c) * (b == 0 ? 1 : c) * 2 + (batchnorm ? 0 : c);
                if (!batchnorm)
                    continue;
                at += static_cast<std::size_t>(c); // the means
                for (int i = 0; i < c; ++i, ++at)
                    w[at] = 0.1f + std::abs(w[at]);
                at += 2 * static_cast<std::size_t>(c); // scales and shifts
                w[at] = 1e-3f + std::abs(w[at]) * 1e-2f;
                ++at;
            }
        };
        compare(namPath(), "ConvNet", config, count, random, referenceConvNet, 0.5, positiveVariances);
    }
}

TEST_P(NamReferenceModel, RandomLstmsMatchThePlainModel)
{
    std::mt19937 random(5);
    for (const auto& [layers, hidden] : std::vector<std::pair<int, int>>{{1, 1}, {1, 3}, {2, 8}, {1, 17}, {3, 5}, {2, 24}})
    {
        const json config = {{"num_layers", layers}, {"input_size", 1}, {"hidden_size", hidden}};
        std::size_t count = static_cast<std::size_t>(hidden) + 1;
        for (int l = 0; l < layers; ++l)
            count += static_cast<std::size_t>(hidden) * (4 * ((l == 0 ? 1 : hidden) + hidden) + 6);
        compare(namPath(), "LSTM", config, count, random, referenceLstm, 0.6);
    }
}

// The layers of a stack step together, layer l on sample t - l; at a block's edges some wait.
// Where the blocks are cut must not change a single bit, also where a vector of units spans
// two layers.
TEST_P(NamReferenceModel, StackedLstmsGiveTheSameBitsHoweverTheBlocksAreCut)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<float> uniform(-0.6f, 0.6f);
    std::vector<float> signal(2000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.7f * std::sin(0.02f * static_cast<float>(i)) + 0.2f * uniform(random);
    for (const auto& [layers, hidden] : std::vector<std::pair<int, int>>{{2, 8}, {3, 5}, {2, 24}, {4, 12}})
    {
        const json config = {{"num_layers", layers}, {"input_size", 1}, {"hidden_size", hidden}};
        std::size_t count = static_cast<std::size_t>(hidden) + 1;
        for (int l = 0; l < layers; ++l)
            count += static_cast<std::size_t>(hidden) * (4 * ((l == 0 ? 1 : hidden) + hidden) + 6);
        std::vector<float> weights(count);
        for (auto& w : weights)
            w = uniform(random);
        auto network = neural::buildNamNetwork("0.5.4", "LSTM", config, json(), weights, 48000.0, namPath());
        network->reset(48000.0, 64);
        const auto whole = nam_test::render(*network, signal, {64});
        // Both renders must start from the same state, or a difference would say nothing about the
        // cuts.
        network->reset(48000.0, 64);
        const auto cut = nam_test::render(*network, signal, {1, 2, 13, 64, 3});
        ASSERT_EQ(whole.size(), cut.size());
        // Exact equality is meant here: a tolerance would hide a different order of float
        // operations at a block's edge.
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(whole[i], cut[i]) << layers << "x" << hidden << " at sample " << i;
    }
}

TEST_P(NamReferenceModel, LinearsMatchThePlainModel)
{
    std::mt19937 random(3);
    // The count includes the bias only when there is one, because referenceLinear takes the last
    // weight for it.
    for (const auto& [taps, bias] : std::vector<std::pair<int, bool>>{{1, false}, {5, true}, {64, false}, {300, true}})
        compare(namPath(), "Linear", {{"receptive_field", taps}, {"bias", bias}}, static_cast<std::size_t>(taps + (bias ? 1 : 0)),
                random, referenceLinear, 0.2);
}
// A TEST_P suite has no cases until it is instantiated, so without this line none of the
// comparisons above would run.
INSTANTIATE_ON_EVERY_KERNEL_SET(NamReferenceModel);
} // namespace
