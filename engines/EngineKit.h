#pragma once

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

// sin(2π phase) of the phase before the increment, then advances the phase.
inline float nextSine(float& phase, float increment) noexcept
{
    const float value = std::sin(kTwoPi * phase);
    advancePhase(phase, increment);
    return value;
}

// A sine that lingers at its extremes; spans -1.18..+1.18.
inline float skewedSine(float s) noexcept
{
    return s + 0.18f * s * std::fabs(s);
}
} // namespace quorvane
