#pragma once

#include "neural/dsp/ResamplerCallback.h"
#include "neural/dsp/ResamplingStage.h"

#include <vector>

namespace neural
{
// Runs a process at its own (inner) sample rate inside blocks at another (outer) rate: each
// block is converted to the inner rate, handed to a callback in one chunk, and converted back.
// Both conversions are windowed-sinc interpolators on fixed time grids, so the whole path
// delays a signal by exactly latency() outer samples, whatever the block sizes and wherever
// an event falls between two samples. Single channel.
//
// The kernels pass 0.9 of the lower Nyquist frequency flat and stop from 1.16 of it (nearer,
// when the rates are close, so nothing folds below the pass edge): their transition reaches
// past the lower Nyquist frequency, which keeps the latency short. Content between the lower
// Nyquist frequency and the stop edge is only partly removed; a caller that needs it gone
// filters before (or, inside the callback, after) the conversion.
class ResamplingContainer
{
public:
    explicit ResamplingContainer(double innerRate);

    // Off the audio thread: designs the kernels and sizes every buffer for blocks of up to
    // maxOuterBlock samples. An outer or inner rate <= 0 leaves the container silent.
    void reset(double outerRate, int maxOuterBlock);

    // Audio thread: n outer samples of in[0] become n outer samples of out[0] (in place is
    // fine). The callback gets at most one chunk per maxOuterBlock samples, of at most
    // maxInnerChunk() samples, and must fill its output chunk from its input chunk.
    void process(float** in, float** out, int n, ResamplerCallback callback) noexcept;

    // Outer samples between a sample going in and its image coming out.
    int latency() const noexcept { return latencySamples; }

    double getInnerRate() const noexcept { return innerRate; }
    double getOuterRate() const noexcept { return outerRate; }
    int getMaxOuterBlock() const noexcept { return maxOuterBlock; }
    // ceil(maxOuterBlock * max(inner / outer, 1)) + 8.
    int maxInnerChunk() const noexcept { return static_cast<int>(innerInput.size()); }

private:
    double innerRate;
    double outerRate = 0.0;
    int maxOuterBlock = 1;
    int latencySamples = 0;
    bool ready = false;
    ResamplingStage toInner;
    ResamplingStage toOuter;
    std::vector<float> innerInput;
    std::vector<float> innerOutput;
};
} // namespace neural
