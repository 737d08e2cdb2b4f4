#pragma once

#include "galdris/dsp/FirLowpass.h"
#include "neural/dsp/ResamplerCallback.h"
#include "neural/dsp/ResamplingContainer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace galdris
{
// Runs a network at its own (model) rate inside host-rate blocks: the input is converted to
// the model rate, handed to a callback, and converted back. Adds low-pass filters of its own
// where a conversion would fold audible content: before a down-conversion at the host rate,
// after the network at the model rate when the model rate is the higher one.
// prepare runs on the thread that prepares the model, process on the audio thread.
class StreamResampler
{
public:
    using Callback = neural::ResamplerCallback;

    explicit StreamResampler(double modelRate);
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    // Allocates: resets the converter, designs the filters, sizes the scratch.
    void prepare(double hostRate, int maxBlock);

    // n host-rate samples of in[0] into n host-rate samples of out[0]; the callback sees
    // model-rate chunks (one channel each) and must fill its output from its input.
    void process(float** in, float** out, int n, Callback callback) noexcept;

    // The delay, in host samples, that the converter and the two filters are built to have.
    int designLatency() const noexcept;

    double getModelRate() const noexcept { return modelRate; }
    double getHostRate() const noexcept { return hostRate; }
    int getMaxBlock() const noexcept { return maxBlock; }
    const FirLowpass& getPreFilter() const noexcept { return preFilter; }
    const FirLowpass& getPostFilter() const noexcept { return postFilter; }

private:
    // Calls the current caller's callback, then low-passes its output at the model rate.
    struct PostStep
    {
        StreamResampler* owner;
        void operator()(float** in, float** out, int n) const noexcept;
    };

    double modelRate;
    double hostRate = 0.0;
    std::int32_t maxBlock = 1;
    std::unique_ptr<neural::ResamplingContainer> container;
    FirLowpass preFilter;
    FirLowpass postFilter;
    std::vector<float> scratch;
    PostStep postStep{this};
    Callback postCallback{postStep};
    const Callback* currentCallback = nullptr; // only inside process
};

// The measured delay, in host samples, of a StreamResampler for this pair of rates: an impulse
// through a fresh one around a network that changes nothing. Measured once per pair for the
// process (rates rounded to 0.01 Hz), under one lock held for the whole call, so any thread may
// ask; a second caller for the same pair waits and reads the cached value.
std::int32_t measuredResamplerLatency(double modelRate, double hostRate);

namespace detail
{
// The measurement itself, uncached, around the given network (the test seam: a network that
// outputs nothing makes the measurement fall back to the design latency).
std::int32_t measureResamplerLatency(double modelRate, double hostRate, StreamResampler::Callback network);

// How many measurements measuredResamplerLatency has made in this process.
std::int64_t resamplerLatencyMeasurements();
} // namespace detail
} // namespace galdris
