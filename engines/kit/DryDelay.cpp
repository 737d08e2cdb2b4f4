/*
 * Writes the stereo input into two rings and reads it back delay samples behind a shared write
 * position. setDelay starts a cross-fade that process carries out sample by sample, while startAt
 * jumps.
 */
#include "engines/kit/DryDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void DryDelay::prepare(double sampleRate)
{
    ringL.assign(kRingSize, 0.0f);
    ringR.assign(kRingSize, 0.0f);
    writePos = delay = oldDelay = rampLeft = 0;
    // At least 1, because process divides by it.
    rampLen = std::max(1, static_cast<int>(std::round(0.005 * sampleRate)));
}

void DryDelay::setDelay(int samples)
{
    const int d = std::clamp(samples, 0, kMaxDelay);
    if (d == delay)
        return;
    oldDelay = delay;
    rampLeft = rampLen;
    delay = d;
}

void DryDelay::startAt(int samples)
{
    delay = oldDelay = std::clamp(samples, 0, kMaxDelay);
    rampLeft = 0;
}

void DryDelay::process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    if (n <= 0)
        return;
    if (ringL.empty())
    {
        if (outL != inL)
            std::memmove(outL, inL, sizeof(float) * static_cast<size_t>(n));
        if (outR != inR)
            std::memmove(outR, inR, sizeof(float) * static_cast<size_t>(n));
        return;
    }

    float* left = ringL.data();
    float* right = ringR.data();
    for (int i = 0; i < n; ++i)
    {
        // Storing both inputs before reading makes delay 0 return the current sample and lets the
        // outputs overwrite the inputs.
        left[writePos] = inL[i];
        right[writePos] = inR[i];
        // The mask wraps negative positions: writePos 2 with delay 5 gives -3, which becomes slot
        // 8189.
        const int read = (writePos - delay) & kMask;
        float yL = left[read];
        float yR = right[read];
        if (rampLeft > 0)
        {
            // Starts at 0, purely the old delay, and rises by 1 / rampLen per sample.
            const float f = 1.0f - static_cast<float>(rampLeft) / static_cast<float>(rampLen);
            --rampLeft;
            const int old = (writePos - oldDelay) & kMask;
            yL = left[old] + (yL - left[old]) * f;
            yR = right[old] + (yR - right[old]) * f;
        }
        outL[i] = yL;
        outR[i] = yR;
        writePos = (writePos + 1) & kMask;
    }
}
