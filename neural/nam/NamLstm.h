#pragma once

#include "neural/nam/NamKernels.h"
#include "neural/nam/NamNetwork.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace neural
{
// The sizes of an "LSTM" config: "num_layers", "input_size", "hidden_size" and "out_channels"
// (1 when absent). The loader checks a file with it before building, and the builder with it.
struct NamLstmShape
{
    std::int64_t layers = 0;
    std::int64_t inputs = 0;
    std::int64_t hidden = 0;
    std::int64_t outputs = 0;

    // Reads the sizes; any of them below 1, more than maxLstmHidden cells or maxLstmLayers
    // layers throw NamWeightMismatch "Weight mismatch: LSTM config out of range".
    static NamLstmShape read(const nlohmann::json& config);

    // The weights the shape takes: per layer H × (4 × (in + H) + 6) (gates, bias, initial hidden
    // and cell state), then the head (H + 1) × outputs. A count beyond 64 bits throws as above.
    std::int64_t weightCount() const;
    // NamWeightMismatch "Weight mismatch: LSTM expects <n> weights, file has <count>" unless
    // count is weightCount().
    void checkWeights(std::size_t count) const;
};

// "LSTM": "num_layers" stacked cells of "hidden_size" H over a mono input, then a linear head
// on the last hidden state. c = σ(f)·c + σ(i)·tanh(g), h = σ(o)·tanh(c).
class NamLstm final : public NamNetwork
{
public:
    static std::unique_ptr<NamNetwork> build(const nlohmann::json& config, std::span<const float> weights,
                                             double expectedSampleRate, const NamKernels& kernels);

private:
    NamLstm(double expectedSampleRate, const NamKernels& kernels, int hiddenSize, int layerCount);

    void allocate(int maxChunk) override;
    void restoreFileState() noexcept override;
    std::int64_t settlingSamples() const override { return -1; }
    void captureSettledState() override;
    void restoreSettledState() noexcept override;
    void processChunk(const float* in, float* out, int n) noexcept override;

    const NamKernels& kernels;
    int hiddenSize;
    int hiddenPadded; // each layer's units, padded for the set (the padding stays zero)
    int layerCount;
    int units;        // layerCount × hiddenPadded
    // The stack as one wide step (see NamLstmWide).
    std::vector<float> bandWeights, bandBias;
    std::vector<int> bandRows;
    // States: [x, every layer's h] and every layer's c. A round reads state[now] and writes the
    // other one; layer l runs sample t - l (at a block's edges the layers without a sample keep
    // their state).
    std::vector<float> fileState, fileCell;
    std::vector<float> state[2];
    int now = 0;
    std::vector<float> cell;
    std::vector<float> settledState, settledCell;
    std::vector<float> heldCell; // rounds at a block's edge: the cells of the layers that wait
    std::vector<float> headWeights;
    float headBias = 0.0f;
};
} // namespace neural
