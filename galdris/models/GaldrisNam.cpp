/*
 * Plays a NAM network or an impulse response through one small Network interface. prepare chooses
 * the rate the network runs at, sizes the buffers and measures the output at silence; process then
 * passes audio through the bridge to runBlocks, which feeds the network in chunks and applies gain
 * and offset. renderOffline uses the same network with buffers of its own and resets it, so
 * playback needs a new prepare afterwards.
 */
#include "galdris/models/GaldrisNam.h"

#include "neural/dsp/ImpulseResponse.h"
#include "neural/nam/NamNetwork.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace galdris
{
namespace
{
// Both runtime types offer the same four methods without needing a common base class; the template
// forwards to whichever it owns.
template <typename RuntimeNetwork>
class RuntimeAdapter final : public GaldrisNam::Network
{
public:
    explicit RuntimeAdapter(std::unique_ptr<RuntimeNetwork> n) : network(std::move(n)) {}

    double expectedSampleRate() const override { return network->expectedSampleRate(); }
    int numOutputChannels() const override { return network->numOutputChannels(); }
    void reset(double sampleRate, int maxBlock) override { network->reset(sampleRate, maxBlock); }
    void process(const float* const* inputs, float* const* outputs, int n) noexcept override
    {
        network->process(inputs, outputs, n);
    }

private:
    std::unique_ptr<RuntimeNetwork> network;
};

// Both rates known: the longest model-rate run that one host block can turn into, plus the
// converter's uneven chunks.
int modelLength(int hostBlock, double modelRate, double hostRate)
{
    // A block of 512 at a host rate of 44100 and a model rate of 48000 gives 557.3, rounded up to
    // 558, plus 8: 566. With a host at 96000 the ratio is held at 1, which gives 520.
    if (modelRate > 0.0 && hostRate > 0.0)
        return static_cast<int>(std::ceil(hostBlock * std::max(modelRate / hostRate, 1.0))) + 8;
    return hostBlock + 8;
}
} // namespace

GaldrisNam::GaldrisNam(std::unique_ptr<Network> n, ModelInfo info, float gain)
    : network(std::move(n)), record(std::move(info)), outputGain(gain)
{
}

GaldrisNam::GaldrisNam(std::unique_ptr<neural::NamNetwork> n, ModelInfo info, float gain)
    : GaldrisNam(std::make_unique<RuntimeAdapter<neural::NamNetwork>>(std::move(n)), std::move(info), gain)
{
}

GaldrisNam::GaldrisNam(std::unique_ptr<neural::ImpulseResponse> n, ModelInfo info, float gain)
    : GaldrisNam(std::make_unique<RuntimeAdapter<neural::ImpulseResponse>>(std::move(n)), std::move(info), gain)
{
}

GaldrisNam::~GaldrisNam() = default;

void GaldrisNam::prepare(double sampleRate, int maxBlock)
{
    const double modelRate = network->expectedSampleRate();
    const bool resampling = bridge.prepare(record, modelRate, sampleRate, maxBlock);
    const int hostBlock = bridge.hostBlock();
    if (resampling)
    {
        // The network is told the longest run it may get, not the host's block, because conversion
        // to a higher rate lengthens the block.
        modelBlock = modelLength(hostBlock, modelRate, sampleRate);
        network->reset(modelRate, modelBlock);
    }
    else
    {
        modelBlock = hostBlock;
        network->reset(sampleRate, hostBlock);
    }

    // At least one channel, since runBlocks reads the first output pointer without a check.
    const int channels = std::max(1, network->numOutputChannels());
    record.channels = channels;

    const auto length = static_cast<std::size_t>(modelLength(hostBlock, modelRate, sampleRate));
    // All buffers are sized here, so runBlocks allocates nothing. The pointers are taken after the
    // assigns, which may move the storage.
    inputBuffer.assign(length, 0.0f);
    outputBuffer.assign(length * static_cast<std::size_t>(channels), 0.0f);
    inputPointers.assign(1, inputBuffer.data());
    outputPointers.resize(static_cast<std::size_t>(channels));
    // Channels lie one after another: with a length of 566, channel 1 starts at sample 566.
    for (int c = 0; c < channels; ++c)
        outputPointers[static_cast<std::size_t>(c)] = outputBuffer.data() + static_cast<std::size_t>(c) * length;

    // The network's answer to silence is taken off every sample, so silence in is silence out.
    float silence[64] = {};
    float settled[64] = {};
    // runBlocks applies the gain and subtracts the bridge's current offset, so the value is the
    // full silent output, gain included, provided that offset is still zero here. The last of the
    // 64 samples is used, giving the network time to settle.
    runBlocks(silence, settled, 64);
    bridge.setSilenceOffset(settled[63]);
}

void GaldrisNam::runBlocks(const float* x, float* y, int n) noexcept
{
    // Before the first prepare there are no buffers, and the answer is silence.
    if (inputBuffer.empty())
    {
        std::fill(y, y + n, 0.0f);
        return;
    }
    // Limited by both the block the network was reset for and the buffer; at least 1, so the loop
    // below always advances. With a chunk of 566, 1200 samples run as 566, 566 and 68.
    const int chunk = std::max(1, std::min(modelBlock, static_cast<int>(inputBuffer.size())));
    for (int done = 0; done < n;)
    {
        const int count = std::min(chunk, n - done);
        std::copy(x + done, x + done + count, inputBuffer.data());
        network->process(inputPointers.data(), outputPointers.data(), count);

        // Further channels are computed by the network but not played.
        const float* result = outputPointers[0];
        float* target = y + done;
        if (outputGain == 1.0f)
            std::copy(result, result + count, target);
        else
            for (int i = 0; i < count; ++i)
                target[i] = result[i] * outputGain;
        // Subtracted after the gain, because it was measured after the gain.
        const float silenceOffset = bridge.silenceOffset();
        if (silenceOffset != 0.0f)
            for (int i = 0; i < count; ++i)
                target[i] -= silenceOffset;
        done += count;
    }
}

void GaldrisNam::process(const float* in, float* out, int n) noexcept
{
    bridge.process(in, out, n, [this](const float* x, float* y, int count) { runBlocks(x, y, count); });
}

// Returns the bare first channel, without gain, silence offset or rate conversion. It works
// without a prepare, and it lowers modelBlock to at most 2048 so that runBlocks stays within the
// size this reset announced.
bool GaldrisNam::renderOffline(const float* in, float* out, int n)
{
    constexpr int block = 2048;
    const double rate = network->expectedSampleRate();
    // A network that names no rate is rendered as if at 48000.
    network->reset(rate > 0.0 ? rate : 48000.0, block);

    const int channels = std::max(1, network->numOutputChannels());
    std::vector<float> input(block);
    std::vector<float> output(static_cast<std::size_t>(channels) * block);
    const float* inputs[] = {input.data()};
    std::vector<float*> outputs(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        outputs[static_cast<std::size_t>(c)] = output.data() + static_cast<std::size_t>(c) * block;

    for (int done = 0; done < n;)
    {
        // The last run may be shorter: 5000 samples go as 2048, 2048 and 904.
        const int count = std::min(block, n - done);
        std::copy(in + done, in + done + count, input.data());
        network->process(inputs, outputs.data(), count);
        std::copy(outputs[0], outputs[0] + count, out + done);
        done += count;
    }
    // The network was reset for this render; real-time use needs a new prepare.
    modelBlock = std::min(modelBlock, block);
    return true;
}

void GaldrisNam::setLoudness(double loudnessDb) { RateBridge::setLoudness(record, loudnessDb); }
} // namespace galdris
