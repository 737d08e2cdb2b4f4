/*
 * Builds a WaveNet from its JSON config and flat weight list, then plays it in short chunks. build
 * checks the shapes and the exact weight count first, then copies the weights, in file order, into
 * one padded block that the layers point into. In processChunk each layer reads delayed taps from
 * its own ring, adds its activation to the array's head accumulator and writes its residual sum
 * into the next layer's ring. Each array's head starts the next accumulator, and the last one,
 * scaled, is the output. allocate must run before the first chunk.
 */
#include "neural/nam/NamWaveNet.h"

#include "neural/nam/NamConfig.h"
#include "neural/nam/NamErrors.h"
#include "neural/WeightCursor.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <string>

namespace neural
{
namespace
{

[[noreturn]] void inconsistent(const std::string& detail)
{
    throw NamWeightMismatch("Weight mismatch: WaveNet config inconsistent (" + detail + ")");
}

struct ArrayShape
{
    std::int64_t inputs, condition, headSize, channels, kernel;
    std::vector<int> dilations;
    NamActivation activation;
    bool gated, headBias;
};

// Reads rows × inner weights (row-major in the file) into a column-major matrix of
// `paddedRows` rows; row r of the file lands in row rowOf(r).
template <typename RowOf>
void readMatrix(WeightCursor& cursor, float* matrix, int rows, int inner, int paddedRows, RowOf rowOf)
{
    // With rows 2, inner 3 and paddedRows 8, the file's sixth weight (r = 1, j = 2) lands at 2 × 8
    // + 1 = 17. Rows that rowOf never yields are not written and keep the zeros the block started
    // with.
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < inner; ++j)
            matrix[static_cast<std::size_t>(j) * static_cast<std::size_t>(paddedRows) + static_cast<std::size_t>(rowOf(r))] =
                cursor.next();
}

NamFloats zeros(std::size_t count) { return NamFloats(count, 0.0f); }
} // namespace

std::unique_ptr<NamNetwork> NamWaveNet::build(const nlohmann::json& config, std::span<const float> weights,
                                              double expectedSampleRate, const NamKernels& kernels)
{
    using namespace namconfig;
    const std::string arch = "WaveNet";
    if (!config.is_object())
        throw std::runtime_error("WaveNet config is not a JSON object");
    if (const auto head = config.find("head"); head != config.end() && !head->is_null())
        throw NamUnsupported("WaveNet config: a \"head\" is not supported");
    const nlohmann::json& list = member(config, "layers", "WaveNet config");
    if (!list.is_array())
        throw std::runtime_error("WaveNet config: \"layers\" must be an array");
    // At least one array must exist, because allocate and processChunk use arrays.back()
    // unconditionally.
    if (list.empty() || static_cast<std::int64_t>(list.size()) > maxArrays)
        outOfRange(arch, "layer array count " + std::to_string(list.size()));

    std::vector<ArrayShape> shapes;
    std::int64_t receptive = 0;
    std::int64_t state = 0;    // floats of the history rings
    std::int64_t expected = 1; // the trailing head scale
    for (std::size_t a = 0; a < list.size(); ++a)
    {
        const nlohmann::json& entry = list[a];
        const std::string where = "WaveNet layer array " + std::to_string(a);
        ArrayShape s;
        s.inputs = bounded(entry, "input_size", where, arch, 1, maxChannels);
        s.condition = bounded(entry, "condition_size", where, arch, 1, maxChannels);
        s.headSize = bounded(entry, "head_size", where, arch, 1, maxChannels);
        s.channels = bounded(entry, "channels", where, arch, 1, maxChannels);
        s.kernel = bounded(entry, "kernel_size", where, arch, 1, maxKernel);
        s.dilations = boundedList(entry, "dilations", where, arch, maxLayers, 1, maxDilation);
        s.activation = activation(entry, "activation", where);
        s.gated = boolean(entry, "gated", where);
        s.headBias = boolean(entry, "head_bias", where);

        // The condition is the raw mono input, so every mixin takes one channel.
        if (s.condition != 1)
            inconsistent(where + ": condition_size " + std::to_string(s.condition) + ", the condition is mono");
        if (a == 0 && s.inputs != 1)
            inconsistent(where + ": input_size " + std::to_string(s.inputs) + ", the input is mono");
        // Each later array reads the previous array's layer output, so its input width must be
        // that array's channel count.
        if (a > 0 && s.inputs != shapes.back().channels)
            inconsistent(where + ": input_size " + std::to_string(s.inputs) + " after "
                         + std::to_string(shapes.back().channels) + " channels");
        // The previous head is written straight into this array's accumulator, so both need the
        // same row count.
        if (a > 0 && shapes.back().headSize != s.channels)
            inconsistent(where + ": " + std::to_string(s.channels) + " channels after a head of "
                         + std::to_string(shapes.back().headSize));

        const std::int64_t z = s.gated ? 2 * s.channels : s.channels;
        std::int64_t count = s.channels * s.inputs + s.headSize * s.channels + (s.headBias ? s.headSize : 0);
        for (const int d : s.dilations)
        {
            // Stacked layers add up their reach: kernel 3 with dilations 1, 2, 4 gives 2 + 4 + 8 =
            // 14, and receptiveField becomes 15 with the current sample.
            receptive += (s.kernel - 1) * d;
            // Same size as NamRing::allocate takes: span plus chunk, stored twice. Kernel 3,
            // dilation 4 and 8 padded rows need 2 × (8 + 64) × 8 = 1152 floats.
            state += 2 * ((s.kernel - 1) * d + namRingChunk) * namPaddedRows(static_cast<int>(s.channels));
            // Convolution and bias, mixin, 1×1 and bias. With 2 channels and kernel 3 that is 12 +
            // 2 + 2 + 4 + 2 = 22 weights, or 24 + 4 + 4 + 4 + 2 = 38 when gated.
            count += z * s.channels * s.kernel + z + z * s.condition + s.channels * s.channels + s.channels;
        }
        if (receptive > maxReceptiveField)
            outOfRange(arch, "receptive field " + std::to_string(receptive));
        if (state > maxStateFloats)
            outOfRange(arch, "history of " + std::to_string(state) + " floats");
        expected += count;
        shapes.push_back(std::move(s));
    }
    if (static_cast<std::int64_t>(weights.size()) != expected)
        countMismatch(arch, expected, weights.size());

    // The packed (row-padded) parameters, counted first so they take one allocation.
    std::size_t packed = 0;
    // This sum must match the take calls below block for block, since take does no bounds check.
    // Head bias rows are reserved even when the file has no bias.
    for (const ArrayShape& s : shapes)
    {
        const auto cRows = static_cast<std::size_t>(namPaddedRows(static_cast<int>(s.channels)));
        const std::size_t zRows = (s.gated ? 2 : 1) * cRows;
        const auto c = static_cast<std::size_t>(s.channels);
        const auto headRows = static_cast<std::size_t>(namPaddedRows(static_cast<int>(s.headSize)));
        packed += static_cast<std::size_t>(s.inputs) * cRows + c * headRows + headRows;
        packed += s.dilations.size() * (c * zRows * static_cast<std::size_t>(s.kernel) + 2 * zRows + c * cRows + cRows);
    }

    std::unique_ptr<NamWaveNet> network(new NamWaveNet(expectedSampleRate, kernels));
    network->receptiveField = receptive + 1;
    // Must not be resized afterwards, as the layers hold raw pointers into it.
    network->parameters = zeros(packed);
    float* unused = network->parameters.data();
    const auto take = [&unused](std::size_t count) {
        float* block = unused;
        unused += count;
        return block;
    };
    WeightCursor cursor(weights);
    for (const ArrayShape& s : shapes)
    {
        LayerArray array;
        array.inputs = static_cast<int>(s.inputs);
        array.channels = static_cast<int>(s.channels);
        array.kernel = static_cast<int>(s.kernel);
        array.headSize = static_cast<int>(s.headSize);
        array.inputRows = namPaddedRows(array.inputs);
        array.channelRows = namPaddedRows(array.channels);
        array.zRows = (s.gated ? 2 : 1) * array.channelRows;
        array.headRows = namPaddedRows(array.headSize);
        array.gated = s.gated;
        array.activation = s.activation;
        array.headHasBias = s.headBias;
        const int c = array.channels;
        const int cRows = array.channelRows;
        // Gated: the activation's rows, then the gate's rows, each padded to whole vectors.
        const auto zRowOf = [c, cRows](int r) { return r < c ? r : cRows + (r - c); };
        const auto same = [](int r) { return r; };

        float* rechannel = take(static_cast<std::size_t>(array.inputs) * static_cast<std::size_t>(cRows));
        readMatrix(cursor, rechannel, c, array.inputs, cRows, same);
        array.rechannelWeights = rechannel;
        const int zOut = s.gated ? 2 * c : c;
        for (const int d : s.dilations)
        {
            Layer layer;
            layer.dilation = d;
            const std::size_t tapSize = static_cast<std::size_t>(c) * static_cast<std::size_t>(array.zRows);
            float* conv = take(tapSize * static_cast<std::size_t>(array.kernel));
            // In the file the tap runs fastest, then input, then output; memory groups by tap so
            // that each tap can be a matrix source of its own. With 2 channels, 8 zRows and kernel
            // 3, o = 1, i = 1, k = 2 is weight 11 (from 0) and goes to 2 × 16 + 8 + 1 = 41.
            for (int o = 0; o < zOut; ++o)
                for (int i = 0; i < c; ++i)
                    for (int k = 0; k < array.kernel; ++k)
                        conv[static_cast<std::size_t>(k) * tapSize
                             + static_cast<std::size_t>(i) * static_cast<std::size_t>(array.zRows)
                             + static_cast<std::size_t>(zRowOf(o))] = cursor.next();
            float* convBias = take(static_cast<std::size_t>(array.zRows));
            for (int o = 0; o < zOut; ++o)
                convBias[static_cast<std::size_t>(zRowOf(o))] = cursor.next();
            float* mixin = take(static_cast<std::size_t>(array.zRows));
            readMatrix(cursor, mixin, zOut, 1, array.zRows, zRowOf);
            float* mix = take(static_cast<std::size_t>(c) * static_cast<std::size_t>(cRows));
            readMatrix(cursor, mix, c, c, cRows, same);
            float* mixBias = take(static_cast<std::size_t>(cRows));
            cursor.read(mixBias, static_cast<std::size_t>(c));
            layer.convWeights = conv;
            layer.convBias = convBias;
            layer.mixinWeights = mixin;
            layer.mixWeights = mix;
            layer.mixBias = mixBias;
            array.layers.push_back(std::move(layer));
        }
        float* head = take(static_cast<std::size_t>(c) * static_cast<std::size_t>(array.headRows));
        readMatrix(cursor, head, array.headSize, c, array.headRows, same);
        float* headBias = take(static_cast<std::size_t>(array.headRows));
        // Without the flag the file holds no bias: no weight is consumed and the block stays zero.
        if (s.headBias)
            cursor.read(headBias, static_cast<std::size_t>(array.headSize));
        array.headWeights = head;
        array.headBias = headBias;
        network->arrays.push_back(std::move(array));
    }
    // The trailing weight is the head scale; the config's "head_scale" is not what the
    // reference plays (wavenet_gated.nam differs from it).
    network->headScale = cursor.next();
    cursor.expectEnd();
    // Ties the sizing pass to the take calls; compiled out when NDEBUG is defined.
    assert(unused == network->parameters.data() + packed);
    return network;
}

// The kernels are kept by reference, so the caller's object must outlive the network.
NamWaveNet::NamWaveNet(double expectedSampleRate, const NamKernels& k) : NamNetwork(expectedSampleRate), kernels(k) {}

void NamWaveNet::allocate(int maxChunk)
{
    const auto columns = static_cast<std::size_t>(maxChunk);
    int widest = 0;
    for (auto& array : arrays)
    {
        // One z serves every layer, as each uses it up before the next overwrites it. It therefore
        // needs the largest zRows, which in a gated array is twice channelRows.
        widest = std::max(widest, array.zRows);
        // The span is the delay of the oldest tap, 16 samples for kernel 3 and dilation 8.
        for (auto& layer : array.layers)
            layer.input.allocate(array.channelRows, (array.kernel - 1) * layer.dilation, maxChunk);
        array.headSum = zeros(static_cast<std::size_t>(array.channelRows) * columns);
        array.output = zeros(static_cast<std::size_t>(array.channelRows) * columns);
    }
    z = zeros(static_cast<std::size_t>(widest) * columns);
    headOutput = zeros(static_cast<std::size_t>(arrays.back().headRows) * columns);
}

// Only the rings carry state between chunks; the other buffers are rebuilt each time. The ring
// position stays where it is, which makes no difference while all columns are equal.
void NamWaveNet::restoreFileState() noexcept
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
            layer.input.clear();
}

// Keeps a single column per ring, so it is only valid once the network has settled and all columns
// are the same.
void NamWaveNet::captureSettledState()
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
            layer.input.captureSettled();
}

void NamWaveNet::restoreSettledState() noexcept
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
            layer.input.restoreSettled();
}

// n must not exceed the maxChunk given to allocate. The rings advance only at the very end, so
// until then current() and delayed() refer to the same n samples in every layer.
void NamWaveNet::processChunk(const float* in, float* out, int n) noexcept
{
    const NamKernels& k = kernels;
    const float* arrayInput = in;
    int arrayInputLd = 1;
    for (std::size_t a = 0; a < arrays.size(); ++a)
    {
        LayerArray& array = arrays[a];
        const bool lastArray = a + 1 == arrays.size();
        const int cRows = array.channelRows;
        const int c = array.channels;

        NamRing& first = array.layers.front().input;
        const NamMatSource rechannel = {array.rechannelWeights, arrayInput, array.inputs, arrayInputLd};
        k.matMul({first.current(), cRows, cRows, n, nullptr, nullptr, 0, &rechannel, 1});
        // Mirroring must come before the taps are read, because a delayed window may run through
        // either copy of the ring.
        first.written(n);
        // Later accumulators already hold the previous array's head and must not be cleared.
        if (a == 0)
            std::fill_n(array.headSum.data(), static_cast<std::size_t>(cRows) * static_cast<std::size_t>(n), 0.0f);

        for (std::size_t l = 0; l < array.layers.size(); ++l)
        {
            Layer& layer = array.layers[l];
            const bool lastLayer = l + 1 == array.layers.size();

            // z = dilated convolution of the layer input + mixin of the condition (the raw input).
            NamMatSource sources[namconfig::maxKernel + 1];
            const std::size_t tapSize = static_cast<std::size_t>(c) * static_cast<std::size_t>(array.zRows);
            // Tap 0 is the oldest: kernel 3 with dilation 4 reads at delays 8, 4 and 0.
            for (int tap = 0; tap < array.kernel; ++tap)
                sources[tap] = {layer.convWeights + static_cast<std::size_t>(tap) * tapSize,
                                layer.input.delayed((array.kernel - 1 - tap) * layer.dilation), c, cRows};
            sources[array.kernel] = {layer.mixinWeights, in, 1, 1};
            k.matMul({z.data(), array.zRows, array.zRows, n, layer.convBias, nullptr, 0, sources,
                      array.kernel + 1});

            // Either call leaves the activation in the first rows of z for the 1×1 below and adds
            // it to headSum. Ungated, zRows equals cRows, so the columns have no gap and pass as
            // one run of floats.
            if (array.gated)
                k.gate(array.activation, z.data(), cRows, array.zRows, n, array.headSum.data());
            else
                k.activate(array.activation, z.data(), static_cast<std::size_t>(cRows) * static_cast<std::size_t>(n),
                           array.headSum.data());

            // h' = h + 1×1(a), into the next layer's ring (the last array's last output is unused).
            if (lastLayer && lastArray)
                break;
            // The last layer of an array writes to output instead, which the next array's
            // rechannel matrix reads.
            float* target = lastLayer ? array.output.data() : array.layers[l + 1].input.current();
            const NamMatSource mix = {layer.mixWeights, z.data(), c, array.zRows};
            k.matMul({target, cRows, cRows, n, layer.mixBias, layer.input.current(), cRows, &mix, 1});
            if (!lastLayer)
                array.layers[l + 1].input.written(n);
        }

        // The head: the next array's accumulator starts from it; the last one is the output.
        float* headTarget = lastArray ? headOutput.data() : arrays[a + 1].headSum.data();
        const NamMatSource head = {array.headWeights, array.headSum.data(), c, cRows};
        k.matMul({headTarget, array.headRows, array.headRows, n, array.headHasBias ? array.headBias : nullptr,
                  nullptr, 0, &head, 1});
        arrayInput = array.output.data();
        arrayInputLd = cRows;
    }

    const int headRows = arrays.back().headRows;
    // Takes row 0 of each column. out is written only after every mixin has read in, so both may
    // be the same array.
    for (int t = 0; t < n; ++t)
        out[t] = headScale * headOutput[static_cast<std::size_t>(t) * static_cast<std::size_t>(headRows)];

    for (auto& array : arrays)
        for (auto& layer : array.layers)
            layer.input.advance(n);
}
} // namespace neural
