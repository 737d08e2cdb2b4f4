#include "neural/dsp/ResamplingContainer.h"

#include <algorithm>
#include <cmath>

namespace neural
{
namespace
{
// Kernel design, in fractions of the lower Nyquist frequency. The pass edge sits a little under
// 0.9 so that 0.9 itself stays flat within hundredths of a decibel; the stop edge and the
// attenuation are what keeps 44.1 <-> 48 kHz under a millisecond of latency with everything
// that folds below 0.9 at least 90 dB down.
constexpr double passFraction = 0.89;
constexpr double stopFraction = 1.16; // at most
constexpr double designAttenuationDb = 93.0;
// Slack against rounding in the position arithmetic when the latency is rounded up.
constexpr double latencyMargin = 0.01;
} // namespace

ResamplingContainer::ResamplingContainer(double innerSampleRate) : innerRate(innerSampleRate) {}

void ResamplingContainer::reset(double newOuterRate, int newMaxOuterBlock)
{
    outerRate = newOuterRate;
    maxOuterBlock = std::max(newMaxOuterBlock, 1);
    const double ratio = innerRate > 0.0 && outerRate > 0.0 ? innerRate / outerRate : 1.0;
    const int chunk = static_cast<int>(std::ceil(maxOuterBlock * std::max(ratio, 1.0))) + 8;
    innerInput.assign(static_cast<size_t>(chunk), 0.0f);
    innerOutput.assign(static_cast<size_t>(chunk), 0.0f);
    ready = innerRate > 0.0 && outerRate > 0.0 && std::isfinite(innerRate) && std::isfinite(outerRate);
    latencySamples = 0;
    if (!ready)
        return;

    const double lowerNyquist = std::min(innerRate, outerRate) / 2.0;
    const double passEdge = passFraction * lowerNyquist;
    // Beyond (higher rate - pass edge) an image or alias of the passband folds below the pass
    // edge; short of it, it lands above.
    const double stopEdge = std::min(stopFraction * lowerNyquist, std::max(innerRate, outerRate) - passEdge);
    const double cutoffHz = (passEdge + stopEdge) / 2.0;
    // Kaiser's estimates for the window's shape and length.
    const double beta = 0.1102 * (designAttenuationDb - 8.7);
    const double halfSeconds = (designAttenuationDb - 8.0) / (2.285 * 2.0 * M_PI * (stopEdge - passEdge)) / 2.0;

    // Outer to inner: inner sample j reads the outer stream at (j / innerRate - kernel half
    // width), so it is ready as soon as the outer sample at its own time has arrived.
    ResamplingStage::Design in;
    in.halfWidth = static_cast<int>(std::ceil(halfSeconds * outerRate));
    in.cutoff = cutoffHz / outerRate;
    in.beta = beta;
    in.step = outerRate / innerRate;
    in.firstPosition = -in.halfWidth;
    in.maxPush = maxOuterBlock;
    in.slack = 2;

    // Inner to outer: outer sample k reads the inner stream late enough that every inner
    // sample it needs was made from outer samples up to k.
    ResamplingStage::Design back;
    back.halfWidth = static_cast<int>(std::ceil(halfSeconds * innerRate));
    back.cutoff = cutoffHz / innerRate;
    back.beta = beta;
    back.step = innerRate / outerRate;
    const double needed = in.halfWidth + back.halfWidth * outerRate / innerRate;
    latencySamples = static_cast<int>(std::floor(needed - 1.0 + latencyMargin)) + 1;
    back.firstPosition = -(latencySamples - in.halfWidth) * back.step;
    back.maxPush = chunk;
    back.slack = static_cast<int>(std::ceil(back.step)) + 8;

    toInner.configure(in);
    toOuter.configure(back);
}

void ResamplingContainer::process(float** in, float** out, int n, ResamplerCallback callback) noexcept
{
    if (n <= 0)
        return;
    if (!ready)
    {
        std::fill(out[0], out[0] + n, 0.0f);
        return;
    }
    const int chunkLimit = maxInnerChunk();
    for (int offset = 0; offset < n;)
    {
        const int count = std::min(n - offset, maxOuterBlock);
        toInner.push(in[0] + offset, count);
        int inner = 0;
        while (inner < chunkLimit && toInner.canPull())
            innerInput[static_cast<size_t>(inner++)] = toInner.pull();
        if (inner > 0)
        {
            float* innerIn = innerInput.data();
            float* innerOut = innerOutput.data();
            callback(&innerIn, &innerOut, inner);
            toOuter.push(innerOut, inner);
        }
        float* target = out[0] + offset;
        for (int k = 0; k < count; ++k)
            target[k] = toOuter.pull();
        offset += count;
    }
}
} // namespace neural
