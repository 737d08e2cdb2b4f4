#pragma once

#include "neural/nam/NamKernels.h"
#include "neural/nam/NamNetwork.h"
#include "neural/nam/NamRing.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>
#include <vector>

namespace neural
{
// "WaveNet": layer arrays of dilated convolutions with a shared head. Signals are channel-major
// (each sample's channels contiguous, rows padded to whole vectors); every layer keeps its
// input in a dilated history ring, so the taps are read in place.
class NamWaveNet final : public NamNetwork
{
public:
    static std::unique_ptr<NamNetwork> build(const nlohmann::json& config, std::span<const float> weights,
                                             double expectedSampleRate, const NamKernels& kernels);

private:
    struct Layer
    {
        int dilation = 1;
        // Parameters, in the network's one parameter block:
        const float* convWeights = nullptr;  // kernel taps, each channels × zRows
        const float* convBias = nullptr;     // zRows
        const float* mixinWeights = nullptr; // 1 × zRows
        const float* mixWeights = nullptr;   // the 1×1: channels × channelRows
        const float* mixBias = nullptr;      // channelRows
        NamRing input;          // the layer's input h, channelRows per column
    };

    struct LayerArray
    {
        int inputs = 0, channels = 0, kernel = 0, headSize = 0;
        int inputRows = 0, channelRows = 0, zRows = 0, headRows = 0;
        bool gated = false;
        NamActivation activation = NamActivation::Tanh;
        const float* rechannelWeights = nullptr; // inputs × channelRows
        const float* headWeights = nullptr;      // channels × headRows
        const float* headBias = nullptr;         // headRows, zero without "head_bias"
        bool headHasBias = false;
        std::vector<Layer> layers;
        NamFloats headSum;          // channelRows × chunk: the head accumulator
        NamFloats output;           // channelRows × chunk: the last layer's output
    };

    NamWaveNet(double expectedSampleRate, const NamKernels& kernels);

    void allocate(int maxChunk) override;
    int chunkLimit() const override { return namRingChunk; }
    void restoreFileState() noexcept override;
    std::int64_t settlingSamples() const override { return receptiveField; }
    void captureSettledState() override;
    void restoreSettledState() noexcept override;
    void processChunk(const float* in, float* out, int n) noexcept override;

    const NamKernels& kernels;
    NamFloats parameters; // every packed weight and bias, in one allocation
    std::vector<LayerArray> arrays;
    float headScale = 0.0f;
    std::int64_t receptiveField = 1;
    NamFloats z;          // zRows × chunk of the widest layer
    NamFloats headOutput; // the last array's headRows × chunk
};
} // namespace neural
