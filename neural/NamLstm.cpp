/*
 * Loads an LSTM from its JSON config and a flat weight list, then runs it on mono audio. The shape
 * is read and the weight count checked before build fills the layers in file order, rearranging
 * gates for the kernels. Each layer keeps two hidden buffers, with now selecting the current one,
 * and one cell updated in place. allocate must run before processChunk, which uses the step array
 * it sizes. State carries over between chunks until one of the restore methods overwrites it.
 */
#include "neural/NamLstm.h"

#include "neural/NamConfig.h"
#include "neural/NamErrors.h"
#include "neural/WeightCursor.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace neural
{
namespace
{
[[noreturn]] void lstmOutOfRange() { throw NamWeightMismatch("Weight mismatch: LSTM config out of range"); }

// Non-negative sums and products that stop at 64 bits: a hostile "input_size" or "out_channels"
// is bounded only by the integer type.
std::int64_t add(std::int64_t a, std::int64_t b)
{
    // Tested by subtraction because a signed overflow in a + b would itself be undefined; this
    // relies on b not being negative.
    if (a > std::numeric_limits<std::int64_t>::max() - b)
        lstmOutOfRange();
    return a + b;
}

std::int64_t multiply(std::int64_t a, std::int64_t b)
{
    // The zero test also protects the division.
    if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a)
        lstmOutOfRange();
    return a * b;
}

// The file's gate order is i, f, g, o; stored as i, f, o, g, each gate padded to whole vectors.
std::size_t storedRow(int fileRow, int hidden, int hiddenPadded)
{
    // With hidden 3 and padding to 8, file row 7 is gate 2, index 1; gate 2 is stored as block 3,
    // giving row 25.
    const int gate = fileRow / hidden;
    const int index = fileRow % hidden;
    static constexpr int storedGate[4] = {0, 1, 3, 2};
    return static_cast<std::size_t>(storedGate[gate] * hiddenPadded + index);
}
} // namespace

NamLstmShape NamLstmShape::read(const nlohmann::json& config)
{
    const std::string where = "LSTM config";
    NamLstmShape shape;
    shape.layers = namconfig::integer(config, "num_layers", where);
    shape.inputs = namconfig::integer(config, "input_size", where);
    shape.hidden = namconfig::integer(config, "hidden_size", where);
    shape.outputs =
        config.is_object() && config.contains("out_channels") ? namconfig::integer(config, "out_channels", where) : 1;
    // Inputs and outputs get no upper limit here, so weightCount has to use the checked
    // arithmetic.
    if (shape.layers < 1 || shape.inputs < 1 || shape.hidden < 1 || shape.outputs < 1
        || shape.hidden > namconfig::maxLstmHidden || shape.layers > namconfig::maxLstmLayers)
        lstmOutOfRange();
    return shape;
}

std::int64_t NamLstmShape::weightCount() const
{
    std::int64_t expected = 0;
    for (std::int64_t l = 0; l < layers; ++l)
    {
        const std::int64_t in = l == 0 ? inputs : hidden;
        // Per unit: four gates of input and hidden weights, four biases, one initial hidden value
        // and one initial cell value. One input and hidden 3 give 3 * (4 * 4 + 6) = 66.
        expected = add(expected, multiply(hidden, add(multiply(4, add(in, hidden)), 6)));
    }
    // The head has one weight per hidden unit and a bias for each output; hidden 3 with one output
    // adds 4, for 70 in all.
    return add(expected, multiply(hidden + 1, outputs));
}

void NamLstmShape::checkWeights(std::size_t count) const
{
    const std::int64_t expected = weightCount();
    if (static_cast<std::uint64_t>(expected) != count)
        namconfig::countMismatch("LSTM", expected, count);
}

std::unique_ptr<NamNetwork> NamLstm::build(const nlohmann::json& config, std::span<const float> weights,
                                           double expectedSampleRate, const NamKernels& kernels)
{
    const auto shape = NamLstmShape::read(config);
    if (shape.inputs != 1 || shape.outputs != 1)
        throw NamUnsupported("LSTM with input_size " + std::to_string(shape.inputs) + " and out_channels "
                             + std::to_string(shape.outputs) + " is not supported: this build plays mono LSTMs");
    // Checked before the layer buffers are allocated, so their sizes are backed by weights that
    // were really supplied.
    shape.checkWeights(weights.size());

    const std::int64_t layerCount = shape.layers;
    const int h = static_cast<int>(shape.hidden);
    std::unique_ptr<NamLstm> network(new NamLstm(expectedSampleRate, kernels, h));
    WeightCursor cursor(weights);
    const int rows = network->rows;
    const int hp = network->hiddenPadded;
    for (std::int64_t l = 0; l < layerCount; ++l)
    {
        Layer layer;
        layer.inputs = l == 0 ? 1 : h;
        layer.inputWeights.assign(static_cast<std::size_t>(layer.inputs) * static_cast<std::size_t>(rows), 0.0f);
        layer.hiddenWeights.assign(static_cast<std::size_t>(h) * static_cast<std::size_t>(rows), 0.0f);
        // The file holds one gate row at a time, its input weights followed by its hidden weights.
        // The kernels want all rows of one input together, hence the stride of rows per j.
        for (int r = 0; r < 4 * h; ++r)
        {
            const std::size_t row = storedRow(r, h, hp);
            for (int j = 0; j < layer.inputs; ++j)
                layer.inputWeights[static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) + row] = cursor.next();
            for (int j = 0; j < h; ++j)
                layer.hiddenWeights[static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) + row] = cursor.next();
        }
        layer.bias.assign(static_cast<std::size_t>(rows), 0.0f);
        for (int r = 0; r < 4 * h; ++r)
            layer.bias[storedRow(r, h, hp)] = cursor.next();
        layer.fileHidden.assign(static_cast<std::size_t>(hp), 0.0f);
        cursor.read(layer.fileHidden.data(), static_cast<std::size_t>(h));
        layer.fileCell.assign(static_cast<std::size_t>(hp), 0.0f);
        cursor.read(layer.fileCell.data(), static_cast<std::size_t>(h));
        // Both buffers need the full padded size, since each step reads one and writes the other.
        layer.hidden[0] = layer.fileHidden;
        layer.hidden[1] = layer.fileHidden;
        layer.cell = layer.fileCell;
        network->layers.push_back(std::move(layer));
    }
    network->headWeights.resize(static_cast<std::size_t>(h));
    cursor.read(network->headWeights.data(), network->headWeights.size());
    network->headBias = cursor.next();
    cursor.expectEnd();
    return network;
}

// Hidden 3 with a padding of 8 gives hiddenPadded 8 and 32 rows.
NamLstm::NamLstm(double expectedSampleRate, const NamKernels& k, int hidden)
    : NamNetwork(expectedSampleRate), kernels(k), hiddenSize(hidden),
      // Whole vectors of the set per gate, so that each gate of a group of units is one register.
      hiddenPadded((hidden + k.lstmPadding - 1) / k.lstmPadding * k.lstmPadding),
      rows(4 * hiddenPadded)
{
}

void NamLstm::allocate(int)
{
    steps.assign(layers.size(), NamLstmStep{});
    for (auto& layer : layers)
    {
        // Starting from the file state means that restoring before any capture gives the same
        // result as restoreFileState.
        layer.settledHidden = layer.fileHidden;
        layer.settledCell = layer.fileCell;
    }
}

void NamLstm::restoreFileState() noexcept
{
    for (auto& layer : layers)
    {
        // Only the current buffer is restored; the other is written by the next step before
        // anything reads it. Copying into existing storage avoids allocation.
        std::copy(layer.fileHidden.begin(), layer.fileHidden.end(), layer.hidden[layer.now].begin());
        std::copy(layer.fileCell.begin(), layer.fileCell.end(), layer.cell.begin());
    }
}

void NamLstm::captureSettledState()
{
    for (auto& layer : layers)
    {
        layer.settledHidden = layer.hidden[layer.now];
        layer.settledCell = layer.cell;
    }
}

void NamLstm::restoreSettledState() noexcept
{
    for (auto& layer : layers)
    {
        std::copy(layer.settledHidden.begin(), layer.settledHidden.end(), layer.hidden[layer.now].begin());
        std::copy(layer.settledCell.begin(), layer.settledCell.end(), layer.cell.begin());
    }
}

// Layer l takes sample k - l in round k: each round's steps are independent (layer l reads what
// layer l - 1 wrote the round before), so the kernels overlap their chains. Every step's
// arithmetic is that of the plain order, layer by layer and sample by sample.
void NamLstm::processChunk(const float* in, float* out, int n) noexcept
{
    const int h = hiddenSize;
    const int depth = static_cast<int>(layers.size());
    const float* head = headWeights.data();
    // Extra rounds let the upper layers finish the chunk, so every layer ends having taken n
    // samples. With n = 4 and two layers there are five rounds: the first runs layer 0 alone, the
    // last layer 1 alone.
    for (int round = 0; round < n + depth - 1; ++round)
    {
        const int first = std::max(0, round - n + 1);
        const int last = std::min(depth - 1, round);
        for (int l = first; l <= last; ++l)
        {
            Layer& layer = layers[static_cast<std::size_t>(l)];
            const float* input = in + round;
            if (l > 0)
            {
                const Layer& below = layers[static_cast<std::size_t>(l - 1)];
                // now has not yet flipped in this round, so this is the lower layer's output from
                // the previous round, which belongs to the sample this layer is due to take.
                input = below.hidden[below.now].data();
            }
            steps[static_cast<std::size_t>(l)] = {layer.inputWeights.data(), layer.hiddenWeights.data(),
                                                  layer.bias.data(), input, layer.inputs, h, hiddenPadded,
                                                  layer.cell.data(), layer.hidden[layer.now].data(),
                                                  layer.hidden[1 - layer.now].data()};
        }
        kernels.lstmSteps(steps.data() + first, last - first + 1);
        // Flipped only after the whole batch, because the steps hold pointers chosen with the old
        // index. Layers that sat out this round keep theirs.
        for (int l = first; l <= last; ++l)
            layers[static_cast<std::size_t>(l)].now ^= 1;
        // The top layer lags by depth - 1 rounds: with two layers, round 1 yields out[0]. The head
        // sums only the real units and leaves out the padding.
        if (last == depth - 1)
        {
            float y = headBias;
            const float* top = layers.back().hidden[layers.back().now].data();
            for (int i = 0; i < h; ++i)
                y += head[i] * top[i];
            out[round - depth + 1] = y;
        }
    }
}
} // namespace neural
