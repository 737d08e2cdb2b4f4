#include "neural/nam/NamLstm.h"

#include "neural/nam/NamConfig.h"
#include "neural/nam/NamErrors.h"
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
    if (a > std::numeric_limits<std::int64_t>::max() - b)
        lstmOutOfRange();
    return a + b;
}

std::int64_t multiply(std::int64_t a, std::int64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a)
        lstmOutOfRange();
    return a * b;
}

// The file's gate order is i, f, g, o; stored as i, f, o, g, each gate padded to whole vectors.
std::size_t storedRow(int fileRow, int hidden, int hiddenPadded)
{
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
        expected = add(expected, multiply(hidden, add(multiply(4, add(in, hidden)), 6)));
    }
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
    shape.checkWeights(weights.size());

    const int layerCount = static_cast<int>(shape.layers);
    const int h = static_cast<int>(shape.hidden);
    std::unique_ptr<NamLstm> network(new NamLstm(expectedSampleRate, kernels, h, layerCount));
    const int hp = network->hiddenPadded;
    const int units = network->units;
    const auto at = [](int i) { return static_cast<std::size_t>(i); };

    // The file's layers: per layer 4H rows of (inputs + H) weights, 4H biases, H initial
    // hidden and H initial cell states. Gathered by unit (layer × hiddenPadded + index) and
    // stored gate (i, f, o, g); inputs[l] holds row j of the layer's input, recurrent[l] row j
    // of its own hidden state.
    struct Source
    {
        std::vector<float> input, recurrent; // rows × 4 × hiddenPadded
        std::vector<float> bias;             // 4 × hiddenPadded
    };
    std::vector<Source> sources(at(layerCount));
    network->fileState.assign(at(1 + units), 0.0f);
    network->fileCell.assign(at(units), 0.0f);
    WeightCursor cursor(weights);
    const int stride = 4 * hp;
    for (int l = 0; l < layerCount; ++l)
    {
        Source& source = sources[at(l)];
        const int inputs = l == 0 ? 1 : h;
        source.input.assign(at(inputs) * at(stride), 0.0f);
        source.recurrent.assign(at(h) * at(stride), 0.0f);
        for (int r = 0; r < 4 * h; ++r)
        {
            const std::size_t row = storedRow(r, h, hp);
            for (int j = 0; j < inputs; ++j)
                source.input[at(j) * at(stride) + row] = cursor.next();
            for (int j = 0; j < h; ++j)
                source.recurrent[at(j) * at(stride) + row] = cursor.next();
        }
        source.bias.assign(at(stride), 0.0f);
        for (int r = 0; r < 4 * h; ++r)
            source.bias[storedRow(r, h, hp)] = cursor.next();
        cursor.read(network->fileState.data() + 1 + l * hp, at(h));
        cursor.read(network->fileCell.data() + l * hp, at(h));
    }
    network->headWeights.resize(at(h));
    cursor.read(network->headWeights.data(), network->headWeights.size());
    network->headBias = cursor.next();
    cursor.expectEnd();

    // The bands: groups of the set's lanes (the last one what remains), each over the rows of
    // x or the layer below its first unit's layer up to its last unit's own layer.
    for (int u = 0; u < units;)
    {
        const int width = std::min(kernels.lanes, units - u);
        const int firstLayer = u / hp;
        const int lastLayer = (u + width - 1) / hp;
        const int begin = firstLayer == 0 ? 0 : 1 + (firstLayer - 1) * hp;
        const int end = 1 + lastLayer * hp + h;
        network->bandRows.insert(network->bandRows.end(),
                                 {begin, end, firstLayer == 0 ? std::min(width, hp - u) : 0});
        const auto weightOf = [&](int row, int g, int unit) {
            const int l = unit / hp;
            const int i = unit % hp;
            const Source& source = sources[at(l)];
            if (row == 0)
                return l == 0 ? source.input[at(g * hp + i)] : 0.0f;
            const int from = (row - 1) / hp;
            const int j = (row - 1) % hp;
            if (j >= h)
                return 0.0f;
            if (from == l)
                return source.recurrent[at(j) * at(stride) + at(g * hp + i)];
            if (from == l - 1)
                return source.input[at(j) * at(stride) + at(g * hp + i)];
            return 0.0f;
        };
        for (int g = 0; g < 4; ++g)
            for (int k = 0; k < width; ++k)
                network->bandBias.push_back(sources[at((u + k) / hp)].bias[at(g * hp + (u + k) % hp)]);
        for (int row = begin; row < end; ++row)
            for (int g = 0; g < 4; ++g)
                for (int k = 0; k < width; ++k)
                    network->bandWeights.push_back(weightOf(row, g, u + k));
        u += width;
    }
    network->state[0] = network->fileState;
    network->state[1] = network->fileState;
    network->cell = network->fileCell;
    return network;
}

NamLstm::NamLstm(double expectedSampleRate, const NamKernels& k, int hidden, int layers)
    : NamNetwork(expectedSampleRate), kernels(k), hiddenSize(hidden),
      // Whole vectors of the set per layer, so that a group of units rarely spans two layers.
      hiddenPadded((hidden + k.lstmPadding - 1) / k.lstmPadding * k.lstmPadding), layerCount(layers),
      units(layers * hiddenPadded)
{
}

void NamLstm::allocate(int)
{
    heldCell.assign(static_cast<std::size_t>(units), 0.0f);
    settledState = fileState;
    settledCell = fileCell;
}

void NamLstm::restoreFileState() noexcept
{
    std::copy(fileState.begin(), fileState.end(), state[now].begin());
    std::copy(fileCell.begin(), fileCell.end(), cell.begin());
}

void NamLstm::captureSettledState()
{
    settledState = state[now];
    settledCell = cell;
}

void NamLstm::restoreSettledState() noexcept
{
    std::copy(settledState.begin(), settledState.end(), state[now].begin());
    std::copy(settledCell.begin(), settledCell.end(), cell.begin());
}

// Round k steps layer l on sample k - l, all layers in one wide step: layer l reads what layer
// l - 1 wrote the round before. In the first and last rounds of a block the layers without a
// sample are stepped too and then put back, so every sample gets the same arithmetic however
// the blocks are cut.
void NamLstm::processChunk(const float* in, float* out, int n) noexcept
{
    const int h = hiddenSize;
    const int hp = hiddenPadded;
    for (int round = 0; round < n + layerCount - 1; ++round)
    {
        const int first = std::max(0, round - n + 1);
        const int last = std::min(layerCount - 1, round);
        float* current = state[now].data();
        float* next = state[1 - now].data();
        current[0] = round < n ? in[round] : 0.0f;
        const bool edge = first > 0 || last < layerCount - 1;
        if (edge)
            std::copy(cell.begin(), cell.end(), heldCell.begin());
        kernels.lstmWide({bandWeights.data(), bandBias.data(), bandRows.data(), current, units, cell.data(), next + 1});
        if (edge)
            for (int l = 0; l < layerCount; ++l)
                if (l < first || l > last)
                {
                    std::copy(current + 1 + l * hp, current + 1 + (l + 1) * hp, next + 1 + l * hp);
                    std::copy(heldCell.begin() + l * hp, heldCell.begin() + (l + 1) * hp, cell.begin() + l * hp);
                }
        now ^= 1;
        if (last == layerCount - 1)
        {
            const float* top = state[now].data() + 1 + (layerCount - 1) * hp;
            float y = headBias;
            for (int i = 0; i < h; ++i)
                y += headWeights[static_cast<std::size_t>(i)] * top[i];
            out[round - layerCount + 1] = y;
        }
    }
}
} // namespace neural
