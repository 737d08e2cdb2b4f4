#pragma once

#include "galdris/models/Model.h"
#include "galdris/models/RateBridge.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace neural
{
class NamNetwork;
class ImpulseResponse;
} // namespace neural

namespace galdris
{
// A NAM capture or a cabinet: a network of the NAM runtime (a NAM network, or an impulse
// response turned into a linear network), at the host rate or behind a StreamResampler at its
// own rate. A cabinet differs from a capture only in its record and its output gain.
class GaldrisNam final : public Model
{
public:
    // What the model asks of its network; the two runtime kinds are adapted to it.
    class Network
    {
    public:
        virtual ~Network() = default;
        // <= 0: the file gives no rate.
        virtual double expectedSampleRate() const = 0;
        virtual int numOutputChannels() const = 0;
        // Not real-time safe: allocates for blocks of up to maxBlock samples.
        virtual void reset(double sampleRate, int maxBlock) = 0;
        // One input channel in, numOutputChannels() out; allocates nothing.
        virtual void process(const float* const* inputs, float* const* outputs, int n) noexcept = 0;
    };

    GaldrisNam(std::unique_ptr<Network> network, ModelInfo info, float outputGain);
    GaldrisNam(std::unique_ptr<neural::NamNetwork> network, ModelInfo info, float outputGain);
    GaldrisNam(std::unique_ptr<neural::ImpulseResponse> network, ModelInfo info, float outputGain);
    ~GaldrisNam() override;

    void prepare(double sampleRate, int maxBlock) override;
    void process(const float* in, float* out, int n) noexcept override;
    std::int32_t latencySamples() const override { return bridge.latencySamples(); }
    const ModelInfo& info() const override { return record; }
    bool renderOffline(const float* in, float* out, int n) override;
    void setLoudness(double loudnessDb) override;

    float getOutputGain() const noexcept { return outputGain; }
    float getSilenceOffset() const noexcept { return bridge.silenceOffset(); }
    std::int32_t getHostBlock() const noexcept { return bridge.hostBlock(); }
    std::int32_t getModelBlock() const noexcept { return modelBlock; }

private:
    // Runs x through the network in chunks of at most modelBlock samples into y, with the
    // output gain and the silence offset applied; zeros when never prepared.
    void runBlocks(const float* x, float* y, int n) noexcept;

    std::unique_ptr<Network> network;
    ModelInfo record;
    float outputGain;
    RateBridge bridge{RateBridge::Latency::measured};
    std::int32_t modelBlock = 1;
    std::vector<float> inputBuffer;
    std::vector<float> outputBuffer;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
};
} // namespace galdris
