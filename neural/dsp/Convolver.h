#pragma once

#include "neural/dsp/RealFft.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace neural
{
// Zero-latency convolution of one input signal with one FIR per output channel.
//
// The first taps run in direct form, so every output sample is complete the moment its input
// arrives; the rest run as uniformly partitioned overlap-save FFT convolutions in stages whose
// partitions grow fourfold (64, 256, 1024, then 4096 to the end). Each stage after the first
// starts at twice its partition size, so its work for one period can be spread over the
// period's 64-sample ticks (forward FFT, slices of the spectral products, inverse FFT):
// no single block pays for a large partition at once. Channels share the input's spectra.
//
// Built off the audio thread (it plans FFTs and allocates everything); reset and process
// allocate nothing and take no lock.
class Convolver
{
public:
    // Smallest partition and head length; also the scheduling tick.
    static constexpr int tick = 64;
    static constexpr int largestPartition = 4096;

    // One response per output channel, at least one tap each; shorter ones are padded with
    // zeros to the longest.
    explicit Convolver(const std::vector<std::vector<float>>& responses);
    ~Convolver();
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    int numChannels() const noexcept { return channels; }
    std::int64_t length() const noexcept { return taps; }
    // Number of FFT stages (0 for a response short enough to run in direct form alone).
    int numStages() const noexcept { return static_cast<int>(stages.size()); }

    // Forgets all past input.
    void reset() noexcept;

    // n samples of one input to every channel's output; blocks of any length. in may be
    // outputs[0].
    void process(const float* in, float* const* outputs, int n) noexcept;

private:
    struct Stage;

    void pushInput(const float* in, int n) noexcept;
    void runTick() noexcept;
    void runStageStep(Stage& stage) noexcept;

    int channels = 0;
    std::int64_t taps = 0;
    int headLength = 0;
    std::vector<float> headTaps; // channel-major, headLength each
    std::vector<float> headHistory; // headLength - 1 past samples, then the current chunk
    std::vector<std::unique_ptr<Stage>> stages;

    std::vector<float> inputRing; // the last 2 x largest partition input samples
    std::int64_t inputMask = 0;
    std::vector<float> outputRing; // channel-major: the stages' sums, by output sample
    std::int64_t outputRingSize = 0;
    std::int64_t outputMask = 0;

    std::int64_t samplesIn = 0; // input samples consumed since the last reset
};
} // namespace neural
