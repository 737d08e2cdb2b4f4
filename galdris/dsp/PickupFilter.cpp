/*
 * Runs a signal through one biquad whose shape glides toward a target value, then scales the
 * result to match the input's weighted power. prepare comes first, as coefficients and smoothing
 * depend on the rate. process remakes the coefficients as the value moves and uses set to return
 * to a cleared state.
 */
#include "galdris/dsp/PickupFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace galdris
{
void PickupFilter::prepare(double rate)
{
    sampleRate = rate;
    valueCoef = 1.0f - std::exp(-1.0f / static_cast<float>(rate * 0.25));
    compCoef = 1.0f - std::exp(-1.0f / static_cast<float>(rate * 0.06));
    powerCoef = 1.0 - std::exp(-1.0 / (rate * 0.4));
    inputWeighting.prepare(rate);
    outputWeighting.prepare(rate);
    set(0.0f);
}

void PickupFilter::set(float v) noexcept
{
    value = v;
    s1 = s2 = 0.0f;
    powerIn = powerOut = 0.0;
    inputWeighting.clear();
    outputWeighting.clear();
    compGain = 1.0f;
    updateCount = 0;
    active = v != 0.0f;
    makeCoefficients(v);
}

void PickupFilter::makeCoefficients(float v) noexcept
{
    coefValue = v;
    if (v == 0.0f)
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        return;
    }
    const double d = v;
    // Halfway up, d = 0.5 gives k = 1.25 and q = 2.25, a corner of 4000 Hz.
    const double k = d > 0.0 ? std::pow(1.5625, d) : std::pow(0.625, -d);
    const double q = d > 0.0 ? 1.5 + 1.5 * d : 1.5 + 0.5 * d;
    const double fs = sampleRate;
    const double K = 2.0 * fs;
    // Both corners prewarped, and neither above 0.45 fs.
    const double w0 = K * std::tan(std::numbers::pi * std::min(0.45 * fs, 3200.0) / fs);
    const double w1 = K * std::tan(std::numbers::pi * std::min(0.45 * fs, 3200.0 * k) / fs);
    // Scales the numerator so that the gain at 0 Hz stays 1 wherever the corner sits.
    const double r = (w1 * w1) / (w0 * w0);
    const double a0 = K * K + (w1 / q) * K + w1 * w1;
    b0 = static_cast<float>((K * K + (w0 / 1.5) * K + w0 * w0) * r / a0);
    b1 = static_cast<float>((2.0 * w0 * w0 - 2.0 * K * K) * r / a0);
    b2 = static_cast<float>((K * K - (w0 / 1.5) * K + w0 * w0) * r / a0);
    a1 = static_cast<float>((2.0 * w1 * w1 - 2.0 * K * K) / a0);
    a2 = static_cast<float>((K * K - (w1 / q) * K + w1 * w1) / a0);
}

float PickupFilter::process(float x, float target) noexcept
{
    const float previous = value;
    value += (target - value) * valueCoef;
    // A step too small to change the float would leave the glide stuck short of the target.
    if (value == previous || std::abs(value - target) < 1e-4f)
        value = target;

    const bool atZero = value == 0.0f && target == 0.0f;
    // At zero the filter runs on until the gain is back near 1, so that passing the input through
    // makes no level jump.
    if (atZero && std::abs(compGain - 1.0f) < 1e-4f)
    {
        set(0.0f);
        return x;
    }
    ++updateCount;
    active = true;

    // The corner moves in steps of 16 samples and lands exactly on the target.
    if (updateCount >= 16)
    {
        updateCount = 0;
        if (std::abs(value - coefValue) > 1e-4f || value == target)
            makeCoefficients(value);
    }
    else if (value == target && coefValue != target)
    {
        updateCount = 0;
        makeCoefficients(value);
    }

    const float y = b0 * x + s1;
    // Uses the previous s2, so it must come before the s2 update.
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;

    powerIn += (inputWeighting.power(x) - powerIn) * powerCoef;
    powerOut += (outputWeighting.power(y) - powerOut) * powerCoef;

    // Near silence holds the present gain. Otherwise powers of 0.04 in and 0.01 out give sqrt(4) =
    // 2, the upper limit.
    float compTarget = compGain;
    if (atZero)
        compTarget = 1.0f;
    else if (powerIn > 1e-9 && powerOut > 1e-12)
        compTarget = static_cast<float>(std::clamp(std::sqrt(powerIn / powerOut), 0.5, 2.0));
    compGain += (compTarget - compGain) * compCoef;

    const float out = compGain * y;
    // A non-finite memory would feed into later samples, so the state is cleared, a finite pickup
    // value is kept and this sample is silent.
    if (! std::isfinite(out) || ! std::isfinite(s1) || ! std::isfinite(s2) || ! std::isfinite(powerIn + powerOut)
        || ! std::isfinite(compGain))
    {
        set(std::isfinite(value) ? value : 0.0f);
        return 0.0f;
    }
    return out;
}
} // namespace galdris
