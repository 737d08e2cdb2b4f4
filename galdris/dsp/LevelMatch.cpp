#include "galdris/dsp/LevelMatch.h"

#include <cmath>

namespace galdris
{
void LevelMatch::prepare(double) { restart(false); }

void LevelMatch::restart(bool rearm) noexcept
{
    rearmed = rearm;
    settling = true;
    newMeasurement = ! rearm;
}

void LevelMatch::takeMeasurement(bool ramp) noexcept
{
    newMeasurement = true;
    rampToNew = ramp;
}

void LevelMatch::rebalance(bool, int, float, int, float, int) noexcept {}

float LevelMatch::gain(float, float, float, float staticGain) noexcept
{
    if (newMeasurement || (settling && ! rearmed))
    {
        lmGain = staticGain;
        newMeasurement = false;
        settling = false;
        rearmed = false;
    }
    lmPublished = lmGain;
    return lmGain;
}

bool LevelMatch::guardNonFinite(float staticGain) noexcept
{
    if (std::isfinite(lmGain) && std::isfinite(lmPublished))
        return false;
    restart(false);
    const float g = std::isfinite(staticGain) ? staticGain : 1.0f;
    lmGain = lmPublished = g;
    return true;
}
} // namespace galdris
