/*
 * Turns a weight list into a direct-form convolution and runs it over a sliding window of samples.
 * build checks the count and reverses the taps into time order; allocate must then size the window
 * before processChunk runs, with chunks no longer than it was given. Each chunk is appended to the
 * kept past, filtered, and its tail moved to the front for the next.
 */
#include "neural/nam/NamLinear.h"

#include "neural/nam/NamConfig.h"
#include "neural/WeightCursor.h"

#include <algorithm>
#include <cstring>

namespace neural
{
std::unique_ptr<NamNetwork> NamLinear::build(const nlohmann::json& config, std::span<const float> weights,
                                             double expectedSampleRate, const NamKernels&)
{
    const std::string where = "Linear config";
    const auto taps = namconfig::bounded(config, "receptive_field", where, "Linear", 1,
                                         namconfig::maxReceptiveField);
    const bool hasBias = namconfig::boolean(config, "bias", where);
    const std::int64_t expected = taps + (hasBias ? 1 : 0);
    // Compared before the tap vector is sized, so the config alone cannot cause a large
    // allocation.
    if (static_cast<std::int64_t>(weights.size()) != expected)
        namconfig::countMismatch("Linear", expected, weights.size());

    WeightCursor cursor(weights);
    std::vector<float> oldestFirst(static_cast<std::size_t>(taps));
    // With three taps, weight 0 lands at index 2 and weight 2 at index 0.
    for (std::int64_t k = 0; k < taps; ++k)
        oldestFirst[static_cast<std::size_t>(taps - 1 - k)] = cursor.next();
    const float bias = hasBias ? cursor.next() : 0.0f;
    cursor.expectEnd();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<NamNetwork>(new NamLinear(expectedSampleRate, std::move(oldestFirst), bias));
}

NamLinear::NamLinear(double expectedSampleRate, std::vector<float> taps, float b)
    : NamNetwork(expectedSampleRate), oldestFirst(std::move(taps)), bias(b)
{
}

// Four taps and chunks of 64 need 3 + 64 = 67 floats.
void NamLinear::allocate(int maxChunk) { history.assign(oldestFirst.size() - 1 + static_cast<std::size_t>(maxChunk), 0.0f); }

void NamLinear::restoreFileState() noexcept { std::fill(history.begin(), history.end(), 0.0f); }

std::int64_t NamLinear::settlingSamples() const { return static_cast<std::int64_t>(oldestFirst.size()); }

void NamLinear::processChunk(const float* in, float* out, int n) noexcept
{
    const std::size_t past = oldestFirst.size() - 1;
    float* window = history.data();
    // The input is copied before out is written, so both may be the same buffer.
    std::memcpy(window + past, in, sizeof(float) * static_cast<std::size_t>(n));
    // Tap-outer, sample-inner: the inner loop vectorises and every sample sums in tap order.
    for (int t = 0; t < n; ++t)
        out[t] = bias;
    for (std::size_t j = 0; j < oldestFirst.size(); ++j)
    {
        const float w = oldestFirst[j];
        const float* x = window + j;
        for (int t = 0; t < n; ++t)
            out[t] += w * x[t];
    }
    // Source and destination overlap when n < past, hence memmove. One tap keeps no past and moves
    // nothing.
    std::memmove(window, window + n, sizeof(float) * past);
}
} // namespace neural
