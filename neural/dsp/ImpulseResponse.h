#pragma once

#include "neural/dsp/Convolver.h"

#include <memory>
#include <string>
#include <vector>

namespace neural
{
struct WavData;

// A cabinet impulse response as a network: one FIR per channel with the file's raw samples as
// taps (no normalisation), played at the file's own rate, with no latency of its own. The one
// input feeds every channel.
class ImpulseResponse
{
public:
    // responses: one per output channel, at least one tap each. sampleRate <= 0: the file gives
    // none, so the network plays at the host rate.
    ImpulseResponse(const std::vector<std::vector<float>>& responses, double sampleRate);

    // Clears the state. Every buffer already exists and any block length is taken, so neither
    // argument changes anything; the form matches the other networks.
    void reset(double sampleRate, int maxBlock);

    // Silence history, without allocating: for guards on the audio thread.
    void clearState() noexcept;

    // n samples of in to every output channel (in may be outputs[0]); state carries across
    // calls. Allocates nothing, locks nothing. A block whose output is not finite is zeroed
    // and the state cleared.
    void process(const float* in, float* const* outputs, int n) noexcept;
    // The channel-array form: inputs[0] in.
    void process(const float* const* inputs, float* const* outputs, int n) noexcept
    {
        process(inputs[0], outputs, n);
    }

    double expectedSampleRate() const noexcept { return expectedRate; }
    int numOutputChannels() const noexcept { return convolver.numChannels(); }
    std::int64_t length() const noexcept { return convolver.length(); }
    int latencySamples() const noexcept { return 0; }

private:
    double expectedRate;
    Convolver convolver;
};

// The impulse-response builder: reads the WAV (mono or stereo) and makes its network, with the
// WAV's rate (-1 when it gives none) and channels. Throws WavError.
std::unique_ptr<ImpulseResponse> buildImpulseResponse(const std::string& wavPath);
std::unique_ptr<ImpulseResponse> buildImpulseResponse(const WavData& wav);
} // namespace neural
