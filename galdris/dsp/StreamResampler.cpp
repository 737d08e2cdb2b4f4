#include "galdris/dsp/StreamResampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace galdris
{
StreamResampler::StreamResampler(double modelSampleRate)
    : modelRate(modelSampleRate), container(std::make_unique<neural::ResamplingContainer>(modelSampleRate))
{
}

void StreamResampler::prepare(double newHostRate, int newMaxBlock)
{
    hostRate = newHostRate;
    maxBlock = std::max(newMaxBlock, 1);
    container->reset(hostRate, maxBlock);

    // Down-conversion where content above the model's Nyquist frequency would fold below 20 kHz.
    if (hostRate > modelRate + 0.5 && modelRate - hostRate / 2.0 < 20000.0)
        preFilter.design(hostRate, modelRate / 2.0);
    else
        preFilter.clear();

    // The model rate is the higher one, and the network's output above the host's Nyquist
    // frequency would fold below 20 kHz on the way back.
    if (modelRate > hostRate + 0.5 && hostRate - modelRate / 2.0 < 20000.0)
        postFilter.design(modelRate, hostRate / 2.0);
    else
        postFilter.clear();

    scratch.assign(preFilter.inUse() ? static_cast<size_t>(maxBlock) : 0, 0.0f);
}

void StreamResampler::process(float** in, float** out, int n, Callback callback) noexcept
{
    if (n <= 0)
        return;
    if (!preFilter.inUse() && !postFilter.inUse())
    {
        container->process(in, out, n, callback);
        return;
    }

    currentCallback = &callback;
    for (int offset = 0; offset < n; offset += maxBlock)
    {
        const int count = std::min(maxBlock, n - offset);
        float* chunkIn = in[0] + offset;
        float* chunkOut = out[0] + offset;
        if (preFilter.inUse())
        {
            std::copy(chunkIn, chunkIn + count, scratch.data());
            preFilter.process(scratch.data(), count);
            chunkIn = scratch.data();
        }
        container->process(&chunkIn, &chunkOut, count, postFilter.inUse() ? postCallback : callback);
    }
    currentCallback = nullptr;
}

void StreamResampler::PostStep::operator()(float** in, float** out, int n) const noexcept
{
    (*owner->currentCallback)(in, out, n);
    owner->postFilter.process(out[0], n);
}

int StreamResampler::designLatency() const noexcept
{
    int latency = container->latency();
    if (preFilter.inUse())
        latency += static_cast<int>(preFilter.taps.size() - 1) / 2;
    if (postFilter.inUse())
    {
        const int halfLength = static_cast<int>(postFilter.taps.size() - 1) / 2;
        latency += static_cast<int>(std::lround(halfLength * hostRate / modelRate));
    }
    return latency;
}

namespace
{
constexpr int probeBlock = 256;
constexpr int probeBlocks = 8;
constexpr int impulseAt = 1024;

std::atomic<std::int64_t> measurementCount{0};
} // namespace

namespace detail
{
std::int32_t measureResamplerLatency(double modelRate, double hostRate, StreamResampler::Callback network)
{
    StreamResampler resampler(modelRate);
    resampler.prepare(hostRate, probeBlock);
    // A delay past the end of the probe (a very low model rate on a very high host rate) cannot
    // be found in it; the peak search would settle on the pre-ringing instead.
    if (resampler.designLatency() >= probeBlock * probeBlocks - impulseAt)
        return resampler.designLatency();

    std::vector<float> input(probeBlock * probeBlocks, 0.0f);
    input[impulseAt] = 1.0f;
    std::vector<float> output(input.size(), 0.0f);
    for (int block = 0; block < probeBlocks; ++block)
    {
        float* in = input.data() + block * probeBlock;
        float* out = output.data() + block * probeBlock;
        resampler.process(&in, &out, probeBlock, network);
    }

    // The largest magnitude from the impulse on wins, the first on a tie; silence never does.
    int peak = -1;
    float peakMagnitude = 0.0f;
    for (int i = impulseAt; i < static_cast<int>(output.size()); ++i)
    {
        const float magnitude = std::abs(output[static_cast<size_t>(i)]);
        if (magnitude > peakMagnitude)
        {
            peakMagnitude = magnitude;
            peak = i;
        }
    }
    return peak >= 0 ? peak - impulseAt : resampler.designLatency();
}

std::int64_t resamplerLatencyMeasurements() { return measurementCount.load(); }
} // namespace detail

std::int32_t measuredResamplerLatency(double modelRate, double hostRate)
{
    using Key = std::pair<std::int64_t, std::int64_t>;
    static std::mutex lock;
    static std::map<Key, std::int32_t> cache;

    const Key key{std::llround(modelRate * 100.0), std::llround(hostRate * 100.0)};
    const std::lock_guard<std::mutex> held(lock);
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;

    auto unchanged = [](float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); };
    const auto latency = detail::measureResamplerLatency(modelRate, hostRate, unchanged);
    ++measurementCount;
    cache.emplace(key, latency);
    return latency;
}
} // namespace galdris
