#pragma once

#include "engines/kit/EngineMath.h"

#include <algorithm>
#include <cmath>

// What the effect engines share: control smoothing, one-pole filter coefficients and the
// modulation oscillator. Everything is single precision, like the engines themselves.
namespace quorvane
{
// The single-precision 2π; a corner f is stored as the product kTwoPi * f before dividing.
inline constexpr float kTwoPi = 6.2831855f;

// Coefficient k of a one-pole follower that settles with time constant `seconds`.
inline float smoothingCoefficient(float seconds, double sampleRate) noexcept
{
    return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(sampleRate)));
}

// One step of the control smoother, taken once per sample frame before the frame is computed.
inline void smoothToward(float& value, float target, float k) noexcept
{
    value += (target - value) * k;
}

// exp(-2π f / rate): the pole of a one-pole filter with corner f.
inline float onePolePole(float cornerHz, double sampleRate) noexcept
{
    return std::exp(-(kTwoPi * cornerHz) / static_cast<float>(sampleRate));
}

// k of the one-pole low-pass y += (x - y) * k at corner f.
inline float onePoleLowPassCoefficient(float cornerHz, double sampleRate) noexcept
{
    return 1.0f - onePolePole(cornerHz, sampleRate);
}

// R of the DC blocker y = R * y + (x - xPrevious) at corner f.
inline float dcBlockerPole(float cornerHz, double sampleRate) noexcept
{
    return onePolePole(cornerHz, sampleRate);
}

// Moves an oscillator phase on by one sample, keeping it in 0..1.
inline void advancePhase(float& phase, float increment) noexcept
{
    phase += increment;
    if (phase >= 1.0f)
        phase -= 1.0f;
}

// Frames an engine computes a stage at a time (oscillators, coefficients, a clipper), so each
// stage's loop over them compiles to vector code.
inline constexpr int kChunkFrames = 64;

// values[i] = sin(2π phase) for n <= kChunkFrames frames, each taken from the phase before
// its increment.
inline void fillSines(float* values, float& phase, float increment, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        values[i] = kTwoPi * phase;
        advancePhase(phase, increment);
    }
    for (int i = 0; i < n; ++i)
        values[i] = math::sin(values[i]);
}

// Calls frame(i, sineL, sineR) for the frames 0..numSamples-1 in order, with each channel's
// oscillator value computed ahead a chunk at a time.
template <class Frame>
inline void forEachFrameWithSines(float& phaseL, float incrementL, float& phaseR, float incrementR,
                                  int numSamples, Frame&& frame) noexcept
{
    float sinesL[kChunkFrames], sinesR[kChunkFrames];
    for (int start = 0; start < numSamples; start += kChunkFrames)
    {
        const int n = std::min(kChunkFrames, numSamples - start);
        fillSines(sinesL, phaseL, incrementL, n);
        fillSines(sinesR, phaseR, incrementR, n);
        for (int i = 0; i < n; ++i)
            frame(start + i, sinesL[i], sinesR[i]);
    }
}

// A sine that lingers at its extremes; spans -1.18..+1.18.
inline float skewedSine(float s) noexcept
{
    return s + 0.18f * s * std::fabs(s);
}
} // namespace quorvane
