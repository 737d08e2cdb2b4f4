#pragma once

#include "neural/NamKernels.h"
#include "neural/NamNetwork.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <vector>

namespace neural
{
// "LSTM": "num_layers" stacked cells of "hidden_size" H over a mono input, then a linear head
// on the last hidden state. c = σ(f)·c + σ(i)·tanh(g), h = σ(o)·tanh(c).
class NamLstm final : public NamNetwork
{
public:
    static std::unique_ptr<NamNetwork> build(const nlohmann::json& config, std::span<const float> weights,
                                             double expectedSampleRate, const NamKernels& kernels);

private:
    struct Layer
    {
        int inputs = 0;
        std::vector<float> inputWeights;  // inputs × rows, see NamMatSource
        std::vector<float> hiddenWeights; // H × rows
        std::vector<float> bias;          // rows
        // States of hiddenPadded floats (the padding stays zero).
        std::vector<float> fileHidden, fileCell;
        std::vector<float> hidden, cell;
        std::vector<float> settledHidden, settledCell;
    };

    NamLstm(double expectedSampleRate, const NamKernels& kernels, int hiddenSize);

    void allocate(int maxChunk) override;
    void restoreFileState() noexcept override;
    std::int64_t settlingSamples() const override { return -1; }
    void captureSettledState() override;
    void restoreSettledState() noexcept override;
    void processChunk(const float* in, float* out, int n) noexcept override;

    const NamKernels& kernels;
    int hiddenSize;
    int hiddenPadded;
    int rows; // 4 × hiddenPadded: the gates in the order i, f, o, g, each padded
    std::vector<Layer> layers;
    std::vector<float> headWeights;
    float headBias = 0.0f;
    std::vector<float> gates; // rows
};
} // namespace neural
