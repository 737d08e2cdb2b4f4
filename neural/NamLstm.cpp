#include "neural/NamLstm.h"

#include "neural/NamConfig.h"
#include "neural/WeightCursor.h"

#include <stdexcept>
#include <string>

namespace neural
{
namespace
{
// The file's gate order is i, f, g, o; stored as i, f, o, g, each gate padded to whole vectors.
std::size_t storedRow(int fileRow, int hidden, int hiddenPadded)
{
    const int gate = fileRow / hidden;
    const int index = fileRow % hidden;
    static constexpr int storedGate[4] = {0, 1, 3, 2};
    return static_cast<std::size_t>(storedGate[gate] * hiddenPadded + index);
}
} // namespace

std::unique_ptr<NamNetwork> NamLstm::build(const nlohmann::json& config, std::span<const float> weights,
                                           double expectedSampleRate, const NamKernels& kernels)
{
    const std::string where = "LSTM config";
    const std::int64_t layerCount = namconfig::integer(config, "num_layers", where);
    const std::int64_t inputSize = namconfig::integer(config, "input_size", where);
    const std::int64_t hidden = namconfig::integer(config, "hidden_size", where);
    const std::int64_t outputs =
        config.is_object() && config.contains("out_channels") ? namconfig::integer(config, "out_channels", where) : 1;
    if (layerCount < 1 || inputSize < 1 || hidden < 1 || outputs < 1 || hidden > namconfig::maxLstmHidden
        || layerCount > namconfig::maxLstmLayers)
        throw std::runtime_error("Weight mismatch: LSTM config out of range");
    if (inputSize != 1 || outputs != 1)
        throw std::runtime_error("LSTM with input_size " + std::to_string(inputSize) + " and out_channels "
                                 + std::to_string(outputs) + " is not supported: this build plays mono LSTMs");

    std::int64_t expected = 0;
    for (std::int64_t l = 0; l < layerCount; ++l)
        expected += hidden * (4 * ((l == 0 ? inputSize : hidden) + hidden) + 6);
    expected += hidden + 1;
    if (static_cast<std::int64_t>(weights.size()) != expected)
        namconfig::countMismatch("LSTM", expected, weights.size());

    const int h = static_cast<int>(hidden);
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
        layer.hidden = layer.fileHidden;
        layer.cell = layer.fileCell;
        network->layers.push_back(std::move(layer));
    }
    network->headWeights.resize(static_cast<std::size_t>(h));
    cursor.read(network->headWeights.data(), network->headWeights.size());
    network->headBias = cursor.next();
    cursor.expectEnd();
    return network;
}

NamLstm::NamLstm(double expectedSampleRate, const NamKernels& k, int hidden)
    : NamNetwork(expectedSampleRate), kernels(k), hiddenSize(hidden), hiddenPadded(namPaddedRows(hidden)),
      rows(4 * hiddenPadded)
{
}

void NamLstm::allocate(int)
{
    gates.assign(static_cast<std::size_t>(rows), 0.0f);
    for (auto& layer : layers)
    {
        layer.settledHidden = layer.fileHidden;
        layer.settledCell = layer.fileCell;
    }
}

void NamLstm::restoreFileState() noexcept
{
    for (auto& layer : layers)
    {
        std::copy(layer.fileHidden.begin(), layer.fileHidden.end(), layer.hidden.begin());
        std::copy(layer.fileCell.begin(), layer.fileCell.end(), layer.cell.begin());
    }
}

void NamLstm::captureSettledState()
{
    for (auto& layer : layers)
    {
        layer.settledHidden = layer.hidden;
        layer.settledCell = layer.cell;
    }
}

void NamLstm::restoreSettledState() noexcept
{
    for (auto& layer : layers)
    {
        std::copy(layer.settledHidden.begin(), layer.settledHidden.end(), layer.hidden.begin());
        std::copy(layer.settledCell.begin(), layer.settledCell.end(), layer.cell.begin());
    }
}

void NamLstm::processChunk(const float* in, float* out, int n) noexcept
{
    const int h = hiddenSize;
    for (int t = 0; t < n; ++t)
    {
        const float* input = in + t;
        for (auto& layer : layers)
        {
            const NamMatSource sources[2] = {{layer.inputWeights.data(), input, layer.inputs, 1},
                                             {layer.hiddenWeights.data(), layer.hidden.data(), h, 1}};
            kernels.matMul({gates.data(), rows, rows, 1, layer.bias.data(), nullptr, 0, sources, 2});
            kernels.lstmCell(gates.data(), hiddenPadded, layer.cell.data(), layer.hidden.data());
            input = layer.hidden.data();
        }
        float y = headBias;
        const float* last = layers.back().hidden.data();
        for (int i = 0; i < h; ++i)
            y += headWeights[static_cast<std::size_t>(i)] * last[i];
        out[t] = y;
    }
}
} // namespace neural
