/*
 * Wraps a network's processChunk with block splitting, warm-up and recovery from non-finite
 * output. reset sizes the buffers, loads the file's state, runs silence through the network and
 * keeps the settled state; process then cuts each block into chunks. A chunk of zero marks an
 * unprepared network and settled tells clearState which state it may return to, so the order of
 * steps in reset matters.
 */
#include "neural/nam/NamNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace neural
{
namespace
{
constexpr int settleCheckInterval = 256;
constexpr double settleTolerance = 1e-9;
constexpr double settleLimitSeconds = 0.5;
constexpr double rateWhenUnknown = 48000.0;
} // namespace

void NamNetwork::reset(double sampleRate, int maxBlock)
{
    maxBlockSize = std::max(1, maxBlock);
    // At least 1, because run would never advance with a zero chunk.
    const int newChunk = std::max(1, std::min(maxBlockSize, chunkLimit()));
    // Unprepared (process writes silence) until every buffer is sized for the new chunk, so a
    // failed allocation never leaves buffers shorter than the chunk.
    chunk = 0;
    settled = false;
    allocate(newChunk);
    silence.assign(static_cast<std::size_t>(newChunk), 0.0f);
    chunk = newChunk;
    // Precedes the warm-up, so a repeated reset does not start from what was played before.
    restoreFileState();
    prewarm(sampleRate);
    captureSettledState();
    settled = true;
}

void NamNetwork::prewarm(double sampleRate)
{
    std::vector<float> out(static_cast<std::size_t>(chunk));
    prewarmed = 0;
    // Zero or more is an exact number of samples to run; a negative value means watching the
    // output until it stops moving.
    const std::int64_t fixed = settlingSamples();
    if (fixed >= 0)
    {
        while (prewarmed < fixed)
        {
            const int n = static_cast<int>(std::min<std::int64_t>(chunk, fixed - prewarmed));
            run(silence.data(), out.data(), n);
            prewarmed += n;
        }
        return;
    }

    // Zero, negative, infinite and NaN rates all fall back; 48000 gives a limit of 24000 samples.
    const double rate = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : rateWhenUnknown;
    const auto limit = static_cast<std::int64_t>(std::ceil(settleLimitSeconds * rate));
    double previous = 0.0;
    bool havePrevious = false;
    while (prewarmed < limit)
    {
        std::int64_t stretch = 0;
        float last = 0.0f;
        // Chunks of 100 run as 100, 100 and 56, so the compared samples lie 256 apart whatever the
        // chunk size.
        while (stretch < settleCheckInterval && prewarmed < limit)
        {
            const int n = static_cast<int>(std::min<std::int64_t>(
                {static_cast<std::int64_t>(chunk), settleCheckInterval - stretch, limit - prewarmed}));
            run(silence.data(), out.data(), n);
            last = out[static_cast<std::size_t>(n - 1)];
            stretch += n;
            prewarmed += n;
        }
        // The first stretch has nothing to compare with. A NaN difference fails the test, so the
        // loop then runs to the limit.
        if (havePrevious && std::abs(static_cast<double>(last) - previous) < settleTolerance)
            return;
        previous = last;
        havePrevious = true;
    }
}

void NamNetwork::clearState() noexcept
{
    if (settled)
        restoreSettledState();
    else
        restoreFileState();
}

void NamNetwork::run(const float* in, float* out, int n) noexcept
{
    for (int done = 0; done < n;)
    {
        const int length = std::min(chunk, n - done);
        processChunk(in + done, out + done, length);
        done += length;
    }
}

void NamNetwork::process(const float* in, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    if (chunk == 0)
    {
        std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(n));
        return;
    }
    run(in, out, n);

    // Sum-of-products test: finite values sum to a finite value only when all are finite, and
    // one multiply by zero turns any infinity or NaN into NaN.
    float probe = 0.0f;
    // Relies on strict IEEE arithmetic; fast-math options could let the compiler drop the
    // multiplication.
    for (int i = 0; i < n; ++i)
        probe += out[i] * 0.0f;
    if (probe == 0.0f)
        return;
    // The whole block is silenced, and the state is put back because a NaN held in it could spoil
    // later blocks too.
    std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(n));
    clearState();
}
} // namespace neural
