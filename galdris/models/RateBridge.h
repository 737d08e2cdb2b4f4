#pragma once

#include "galdris/dsp/StreamResampler.h"
#include "galdris/models/Model.h"

#include <cstdint>
#include <memory>

namespace galdris
{
// What every model kind puts around its network to play at the host rate: the network runs
// directly when its rate matches the host's (or it gives none) and behind a StreamResampler
// otherwise; the latency that adds; the offset taken off every output sample so that silence in
// is silence out; the loudness record. Only the latency rule differs between the kinds.
class RateBridge
{
public:
    enum class Latency
    {
        measured, // measuredResamplerLatency: what an impulse through the conversion shows
        design,   // the converter's design latency, without a measurement
    };

    explicit RateBridge(Latency latencyRule) : rule(latencyRule) {}

    // Outside process: hostBlock = max(maxBlock, 1); record.hostSampleRate and record.resampling
    // follow the rates; the resampler is replaced or dropped; the silence offset returns to 0
    // until the kind settles its network. True when the network runs at modelRate behind the
    // resampler, false when it runs at the host rate.
    bool prepare(ModelInfo& record, double modelRate, double sampleRate, int maxBlock);

    // Audio thread: n host-rate samples through run(x, y, count), which renders count samples
    // at the network's rate; nothing when n <= 0. Allocates nothing.
    template <typename Run>
    void process(const float* in, float* out, int n, Run&& run) noexcept
    {
        if (n <= 0)
            return;
        if (resampler == nullptr)
        {
            run(in, out, n);
            return;
        }
        float* inputs[] = {const_cast<float*>(in)}; // the resampler only reads its input
        float* outputs[] = {out};
        resampler->process(inputs, outputs, n,
                           [&run](float** chunkIn, float** chunkOut, int count) { run(chunkIn[0], chunkOut[0], count); });
    }

    std::int32_t latencySamples() const noexcept { return latency; }
    std::int32_t hostBlock() const noexcept { return block; }
    float silenceOffset() const noexcept { return offset; }
    void setSilenceOffset(float value) noexcept { offset = value; }

    // A loudness measured for the model: recorded as measured.
    static void setLoudness(ModelInfo& record, double loudnessDb);

private:
    Latency rule;
    std::unique_ptr<StreamResampler> resampler;
    std::int32_t block = 1;
    std::int32_t latency = 0;
    float offset = 0.0f;
};
} // namespace galdris
