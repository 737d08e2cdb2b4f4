/*
 * Follows the level of a detector signal and turns it into a gain applied to another signal,
 * sample by sample. The constants must be made for the choice and rate before samples run. Levels,
 * gain, open state and hold count then carry over between blocks, and the tracked peak moves the
 * threshold.
 */
#include "galdris/dsp/NoiseGate.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
namespace
{
// Per-sample factor that shrinks a distance to 1/e of itself in the given time: 0.001 s at 48000
// Hz is 48 samples, so exp(-1/48), about 0.979.
float retention(float rate, double seconds)
{
    return std::exp(-1.0f / (rate * static_cast<float>(seconds)));
}
} // namespace

void NoiseGate::makeConstants(int gateChoice, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const Constants& c = gateChoice == kTight ? kTightConstants : kSoftConstants;
    const auto r = static_cast<float>(rate);
    fastAttack = retention(r, c.fastAttack);
    fastRelease = retention(r, c.fastRelease);
    slowCoef = retention(r, c.slow);
    peakDecay = retention(r, c.peakDecay);
    openCoef = retention(r, c.open);
    closeCoef = retention(r, c.close);
    holdLen = static_cast<int>(rate * c.hold);
    ratio = c.ratio;
    minThreshold = c.minThreshold;
    maxThreshold = c.maxThreshold;
    exponent = c.exponent;
    madeForGate = gateChoice;
    // Stores the rate as passed, not the 48000 fallback, so needsConstants does not ask again for
    // the same rate of 0.
    madeForRate = sampleRate;
}

void NoiseGate::resetLevels() noexcept
{
    fastLevel = slowLevel = peakLevel = 0.0f;
    gateGain = 1.0f;
    gateOpen = true;
    holdLeft = 0;
}

void NoiseGate::reset(int gateChoice, double sampleRate) noexcept
{
    resetLevels();
    makeConstants(gateChoice, sampleRate);
}

bool NoiseGate::isFinite() const noexcept
{
    return std::isfinite(fastLevel) && std::isfinite(slowLevel) && std::isfinite(peakLevel)
        && std::isfinite(gateGain);
}

float NoiseGate::threshold() const noexcept
{
    return std::clamp(peakLevel * ratio, minThreshold, maxThreshold);
}

void NoiseGate::apply(const float* detector, float* signal, int m) noexcept
{
    if (madeForGate == kOff)
    {
        gateGain = 1.0f;
        return;
    }
    for (int i = 0; i < m; ++i)
    {
        const float x = detector[i];
        const float fc = x > fastLevel ? fastAttack : fastRelease;
        fastLevel = (fastLevel - x) * fc + x;
        slowLevel = (slowLevel - fastLevel) * slowCoef + fastLevel;
        const float level = std::max(fastLevel, slowLevel);
        peakLevel = level > peakLevel ? level : peakLevel * peakDecay;

        // Lower while open, higher while closed: the hysteresis.
        const float k = gateOpen ? 0.7071f : 1.4142f;
        const float kt = k * threshold();
        // With exponent 2, a level equal to kt gives 0.25, the closing limit, and passing 0.5
        // takes about 1.55 kt.
        float g = std::pow(level * level / (kt * kt + level * level + 1e-12f), exponent);
        if (g > 0.5f)
        {
            holdLeft = holdLen;
            gateOpen = true;
        }
        else if (holdLeft > 0)
        {
            // During the hold the gain may rise but not fall; 0.2 s at 48000 Hz is 9600 samples.
            g = std::max(gateGain, g);
            --holdLeft;
        }
        else if (g < 0.25f)
            gateOpen = false;

        const float gc = gateGain < g ? openCoef : closeCoef;
        gateGain = (gateGain - g) * gc + g;
        signal[i] *= gateGain;
    }
}
} // namespace galdris
