/*
 * Runs one pedal slot's engine for a block and crossfades between the dry input and the engine's
 * output when the pedal is switched. process picks its path from position: fully on, moving, or
 * fully off, where drain feeds the engine zeros. The engine writes to scratch, so the dry signal
 * in left and right is still there for the mix. Its output goes through sanitizeEngineOutput
 * before it is mixed, copied or measured.
 */
#include "board/EngineFade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kOutputLimit = 3.98f;
constexpr float kQuiet = 0.00001f;

// Raised cosine: 0 gives 0, 0.25 gives about 0.146, 0.5 gives 0.5 and 1 gives 1. The slope is zero
// at both ends, so a fade starts and stops without a kink.
float fadeGain(float x) { return 0.5f - 0.5f * std::cos(kPi * x); }

// Landing exactly on 0 or 1 is what lets process leave the fade path.
float nextPosition(float x, float step, bool rising)
{
    return rising ? std::min(x + step, 1.0f) : std::max(x - step, 0.0f);
}
} // namespace

void sanitizeEngineOutput(float* left, float* right, int n, quorvane_engines::EngineAdapter& adapter) noexcept
{
    // One pass that finds a non-finite sample, then one that clamps: both loops vectorise,
    // and the outcome is the same as checking and clamping sample by sample.
    bool finite = true;
    for (int i = 0; i < n; ++i)
        finite &= std::isfinite(left[i]);
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            finite &= std::isfinite(right[i]);

    if (! finite)
    {
        adapter.reset();
        std::memset(left, 0, sizeof(float) * static_cast<size_t>(n));
        if (right != nullptr)
            std::memset(right, 0, sizeof(float) * static_cast<size_t>(n));
        return;
    }

    // The samples are known to be finite here; std::clamp would hand a NaN straight back.
    for (int i = 0; i < n; ++i)
        left[i] = std::clamp(left[i], -kOutputLimit, kOutputLimit);
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            right[i] = std::clamp(right[i], -kOutputLimit, kOutputLimit);
}

void EngineFade::process(bool on, float* left, float* right, int n, const EngineScratch& scratch,
                         quorvane_engines::EngineAdapter& adapter) noexcept
{
    if (n < 1)
        return;

    // The first block takes the switch as it stands, with no fade.
    if (! initialised)
    {
        position = on ? 1.0f : 0.0f;
        initialised = true;
        drained = false;
        silentCount = totalCount = 0;
    }

    const bool oneChannel = left == right;
    float* outR = oneChannel ? nullptr : scratch.outR;

    if (on)
    {
        drained = false;
        silentCount = totalCount = 0;
        if (position >= 1.0f)
        {
            adapter.process(left, oneChannel ? left : right, scratch.outL,
                            oneChannel ? scratch.outR : scratch.outR, n);
            sanitizeEngineOutput(scratch.outL, outR, n, adapter);
            std::memcpy(left, scratch.outL, sizeof(float) * static_cast<size_t>(n));
            if (! oneChannel)
                std::memcpy(right, scratch.outR, sizeof(float) * static_cast<size_t>(n));
            return;
        }
    }
    else
    {
        if (position <= 0.0f)
        {
            drain(n, scratch, adapter);
            return;
        }
        // A fade-out, even one that is later reversed, makes the next drain count from zero.
        drained = false;
        silentCount = totalCount = 0;
    }

    // The engine's input follows the same raised-cosine curve as the mix, so an engine
    // entering from bypass starts from silence.
    float x = position;
    for (int i = 0; i < n; ++i)
    {
        x = nextPosition(x, step, on);
        const float g = fadeGain(x);
        scratch.feedL[i] = g * left[i];
        if (! oneChannel)
            scratch.feedR[i] = g * right[i];
    }

    adapter.process(scratch.feedL, oneChannel ? scratch.feedL : scratch.feedR, scratch.outL, scratch.outR, n);
    sanitizeEngineOutput(scratch.outL, outR, n, adapter);

    // Walks the same positions again so that feed and mix use equal gains per sample; position is
    // stored only after this second walk.
    x = position;
    for (int i = 0; i < n; ++i)
    {
        x = nextPosition(x, step, on);
        const float g = fadeGain(x);
        left[i] = left[i] + (scratch.outL[i] - left[i]) * g;
        if (! oneChannel)
            right[i] = right[i] + (scratch.outR[i] - right[i]) * g;
    }
    position = x;
}

void EngineFade::drain(int n, const EngineScratch& scratch, quorvane_engines::EngineAdapter& adapter) noexcept
{
    position = 0.0f;
    if (drained || scratch.silence == nullptr || scratch.silenceLength < 1)
        return;

    for (int done = 0; done < n;)
    {
        // The zero buffer may be shorter than the block: 512 samples with a length of 200 run as
        // 200, 200 and 112.
        const int chunk = std::min(scratch.silenceLength, n - done);
        adapter.process(scratch.silence, scratch.silence, scratch.outL + done, scratch.outR + done, chunk);
        done += chunk;
    }
    sanitizeEngineOutput(scratch.outL, scratch.outR, n, adapter);

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::max(std::abs(scratch.outL[i]), std::abs(scratch.outR[i])));

    // One louder block restarts the count. With the default limit of 96000 and blocks of 512, 188
    // quiet blocks in a row are needed.
    silentCount = peak < kQuiet ? silentCount + n : 0;
    if (silentCount >= silentLimit)
        drained = true;

    totalCount += n;
    // An engine that keeps sounding is cut off here, so draining ends in any case.
    if (! drained && totalCount >= totalLimit)
    {
        adapter.reset();
        drained = true;
    }
}
