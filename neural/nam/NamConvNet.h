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
// "ConvNet": blocks of a kernel-2 dilated convolution (tap 0 at t - d, tap 1 at t), an optional
// batch norm (folded into the convolution) and the activation, then a linear head.
class NamConvNet final : public NamNetwork
{
public:
    static std::unique_ptr<NamNetwork> build(const nlohmann::json& config, std::span<const float> weights,
                                             double expectedSampleRate, const NamKernels& kernels);

private:
    struct Block
    {
        int inputs = 0, dilation = 1;
        NamFloats weights; // two taps, each inputs × rows
        NamFloats bias;    // rows
        NamRing input;     // the block's input history
    };

    NamConvNet(double expectedSampleRate, const NamKernels& kernels, int channels, NamActivation activation);

    void allocate(int maxChunk) override;
    int chunkLimit() const override { return namRingChunk; }
    void restoreFileState() noexcept override;
    std::int64_t settlingSamples() const override { return receptiveField; }
    void captureSettledState() override;
    void restoreSettledState() noexcept override;
    void processChunk(const float* in, float* out, int n) noexcept override;

    const NamKernels& kernels;
    int channels, rows;
    NamActivation activation;
    std::vector<Block> blocks;
    NamFloats headWeights; // channels × namRowPadding (one real row)
    NamFloats headBias;    // namRowPadding
    std::int64_t receptiveField = 1;
    NamFloats output;      // the last block's rows × chunk
    NamFloats head;        // namRowPadding × chunk
};
} // namespace neural
