/*
 * Chooses between running a network directly and running it behind a resampler, and writes the
 * choice into the model's record; process later branches on whether a resampler exists.
 */
#include "galdris/models/RateBridge.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
bool RateBridge::prepare(ModelInfo& record, double modelRate, double sampleRate, int maxBlock)
{
    block = std::max(maxBlock, 1);
    record.hostSampleRate = sampleRate;
    offset = 0.0f;

    // A network that gives no rate is taken to match the host.
    if (modelRate <= 0.0 || std::abs(modelRate - sampleRate) < 1.0)
    {
        // Rates under 1 Hz apart also count as equal: 44100.5 against 44100 runs directly, 44101
        // is resampled.
        record.resampling = false;
        resampler.reset();
        latency = 0;
        return false;
    }

    record.resampling = true;
    resampler = std::make_unique<StreamResampler>(modelRate);
    resampler->prepare(sampleRate, block);
    latency = rule == Latency::measured ? measuredResamplerLatency(modelRate, sampleRate) : resampler->designLatency();
    return true;
}

void RateBridge::setLoudness(ModelInfo& record, double loudnessDb)
{
    record.loudnessDb = loudnessDb;
    record.hasLoudness = true;
    record.loudnessMeasured = true;
}
} // namespace galdris
