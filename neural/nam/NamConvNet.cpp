/*
 * Loads and runs a stack of dilated two-tap convolutions that ends in a linear head. Building
 * derives the exact weight count from the config and compares it before a weight is read, then
 * reorders the weights into padded columns for the matrix kernels. While playing, each block
 * writes its result straight into the input ring of the next one, and the last block's output goes
 * through the head to give one sample per frame. The rings are the only signal state kept between
 * chunks, so clearing, capturing and restoring act on them alone. They must be allocated before
 * the first chunk is processed.
 */
#include "neural/nam/NamConvNet.h"

#include "neural/nam/NamConfig.h"
#include "neural/WeightCursor.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace neural
{
namespace
{
// The batch norm loop and the tap table in processChunk are written for exactly two taps, so this
// value cannot change alone.
constexpr int kernelSize = 2;
} // namespace

std::unique_ptr<NamNetwork> NamConvNet::build(const nlohmann::json& config, std::span<const float> weights,
                                              double expectedSampleRate, const NamKernels& kernels)
{
    using namespace namconfig;
    const std::string arch = "ConvNet";
    const std::string where = "ConvNet config";
    const std::int64_t channels = bounded(config, "channels", where, arch, 1, maxChannels);
    const std::vector<int> dilations = boundedList(config, "dilations", where, arch, maxLayers, 1, maxDilation);
    const bool batchnorm = boolean(config, "batchnorm", where);
    const NamActivation act = namconfig::activation(config, "activation", where);

    std::int64_t receptive = 0;
    std::int64_t state = 0;               // floats of the history rings
    // With 16 channels, dilations {1, 2} and no batch norm: head 17, block 0 16·1·2 + 16 = 48,
    // block 1 16·16·2 + 16 = 528, together 593. Batch norm replaces each block's 16 biases by 4·16
    // + 1 = 65 values.
    std::int64_t expected = channels + 1; // the head
    for (std::size_t b = 0; b < dilations.size(); ++b)
    {
        // The first block reads the mono input, the later ones all channels of the block before.
        const std::int64_t inputs = b == 0 ? 1 : channels;
        receptive += (kernelSize - 1) * dilations[b];
        state += 2 * ((kernelSize - 1) * dilations[b] + namRingChunk) * (b == 0 ? 1 : namPaddedRows(static_cast<int>(channels)));
        expected += channels * inputs * kernelSize + (batchnorm ? 4 * channels + 1 : channels);
    }
    if (receptive > maxReceptiveField)
        outOfRange(arch, "receptive field " + std::to_string(receptive));
    if (state > maxStateFloats)
        outOfRange(arch, "history of " + std::to_string(state) + " floats");
    // The sum above must mirror the cursor reads below; a change to one needs the same change in
    // the other.
    if (static_cast<std::int64_t>(weights.size()) != expected)
        countMismatch(arch, expected, weights.size());

    const int c = static_cast<int>(channels);
    std::unique_ptr<NamConvNet> network(new NamConvNet(expectedSampleRate, kernels, c, act));
    // The current sample counts too: dilations 1, 2, 4 look back 7 samples, which gives 8.
    network->receptiveField = receptive + 1;
    const int rows = network->rows;
    WeightCursor cursor(weights);
    for (std::size_t b = 0; b < dilations.size(); ++b)
    {
        Block block;
        block.inputs = b == 0 ? 1 : c;
        block.dilation = dilations[b];
        const std::size_t tapSize = static_cast<std::size_t>(block.inputs) * static_cast<std::size_t>(rows);
        block.weights.assign(tapSize * kernelSize, 0.0f);
        // The file runs by output, input, tap; memory runs by tap, input column, output row. With
        // 8 rows and 8 inputs, o = 3, i = 2, k = 1 lands at 64 + 16 + 3 = 83. Padding rows stay
        // zero.
        for (int o = 0; o < c; ++o)
            for (int i = 0; i < block.inputs; ++i)
                for (int k = 0; k < kernelSize; ++k)
                    block.weights[static_cast<std::size_t>(k) * tapSize
                                  + static_cast<std::size_t>(i) * static_cast<std::size_t>(rows)
                                  + static_cast<std::size_t>(o)] = cursor.next();
        block.bias.assign(static_cast<std::size_t>(rows), 0.0f);
        if (!batchnorm)
            cursor.read(block.bias.data(), static_cast<std::size_t>(c));
        else
        {
            // (x - mean) / sqrt(var + eps) · weight + bias, folded into the convolution.
            std::vector<float> mean(static_cast<std::size_t>(c)), variance(mean), scale(mean), shift(mean);
            // The file order is fixed: four runs of c values, then one epsilon for the whole
            // block.
            cursor.read(mean.data(), mean.size());
            cursor.read(variance.data(), variance.size());
            cursor.read(scale.data(), scale.size());
            cursor.read(shift.data(), shift.size());
            const float epsilon = cursor.next();
            for (int o = 0; o < c; ++o)
            {
                const auto oi = static_cast<std::size_t>(o);
                // For scale 2, variance plus epsilon 4, mean 3 and shift 1 the factor is 1 and the
                // bias 1 - 3 = -2.
                const float factor = scale[oi] / std::sqrt(epsilon + variance[oi]);
                // Steps through the columns of both taps, so j + oi is output o's weight in each.
                for (std::size_t j = 0; j < 2 * tapSize; j += static_cast<std::size_t>(rows))
                    block.weights[j + oi] *= factor;
                block.bias[oi] = shift[oi] - factor * mean[oi];
            }
        }
        network->blocks.push_back(std::move(block));
    }
    // Only row 0 of each column carries a weight; the other rows pad the single output to the
    // kernels' row count.
    network->headWeights.assign(static_cast<std::size_t>(c) * namRowPadding, 0.0f);
    for (int i = 0; i < c; ++i)
        network->headWeights[static_cast<std::size_t>(i) * namRowPadding] = cursor.next();
    network->headBias.assign(namRowPadding, 0.0f);
    network->headBias[0] = cursor.next();
    cursor.expectEnd();
    return network;
}

// The kernel table is kept by reference and must outlive the network.
NamConvNet::NamConvNet(double expectedSampleRate, const NamKernels& k, int c, NamActivation a)
    : NamNetwork(expectedSampleRate), kernels(k), channels(c), rows(namPaddedRows(c)), activation(a)
{
}

void NamConvNet::allocate(int maxChunk)
{
    // The ring of the first block is one float wide, matching its single input. front() is valid
    // because the config reader refuses an empty dilation list.
    for (auto& block : blocks)
        block.input.allocate(&block == &blocks.front() ? 1 : rows,
                             (kernelSize - 1) * block.dilation, maxChunk);
    output.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(maxChunk), 0.0f);
    head.assign(static_cast<std::size_t>(namRowPadding) * static_cast<std::size_t>(maxChunk), 0.0f);
}

// The output and head buffers need no reset, as each chunk writes them before reading them.
void NamConvNet::restoreFileState() noexcept
{
    for (auto& block : blocks)
        block.input.clear();
}

void NamConvNet::captureSettledState()
{
    for (auto& block : blocks)
        block.input.captureSettled();
}

void NamConvNet::restoreSettledState() noexcept
{
    for (auto& block : blocks)
        block.input.restoreSettled();
}

// n must not exceed the maxChunk given to allocate, which sized output and head.
void NamConvNet::processChunk(const float* in, float* out, int n) noexcept
{
    NamRing& first = blocks.front().input;
    std::copy_n(in, n, first.current());
    first.written(n);
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        Block& block = blocks[b];
        const bool last = b + 1 == blocks.size();
        const std::size_t tapSize = static_cast<std::size_t>(block.inputs) * static_cast<std::size_t>(rows);
        // The order must match the weight layout from build: the k = 0 weights pair with the
        // delayed frames, the k = 1 weights with the current ones.
        const NamMatSource taps[kernelSize] = {
            {block.weights.data(), block.input.delayed(block.dilation), block.inputs, block.input.ld()},
            {block.weights.data() + tapSize, block.input.current(), block.inputs, block.input.ld()}};
        float* target = last ? output.data() : blocks[b + 1].input.current();
        kernels.matMul({target, rows, rows, n, block.bias.data(), nullptr, 0, taps, kernelSize});
        // Works in place over all rows, padding included, as the frames lie back to back.
        kernels.activate(activation, target, static_cast<std::size_t>(rows) * static_cast<std::size_t>(n), nullptr);
        if (!last)
            blocks[b + 1].input.written(n);
    }
    const NamMatSource headSource = {headWeights.data(), output.data(), channels, rows};
    kernels.matMul({head.data(), namRowPadding, namRowPadding, n, headBias.data(), nullptr, 0, &headSource, 1});
    for (int t = 0; t < n; ++t)
        out[t] = head[static_cast<std::size_t>(t) * namRowPadding];
    // Comes after the last block, because writers and readers of a ring must see the same current
    // position throughout the chunk.
    for (auto& block : blocks)
        block.input.advance(n);
}
} // namespace neural
