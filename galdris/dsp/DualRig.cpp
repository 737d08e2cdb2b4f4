#include "galdris/dsp/DualRig.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
void DualRig::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    reset();
}

void DualRig::reset()
{
    effectiveTime = drift().time;
    updateHandPickup();
}

DualRig::Drift DualRig::drift() const noexcept
{
    return { time, feel, tune, attack, autoAmount, hand, pickup };
}

float DualRig::process(float x) noexcept
{
    return x;
}

void DualRig::updateHandPickup() noexcept
{
    const auto d = drift();
    handValue = std::clamp(d.hand, -12.0f, 12.0f);
    pickupValue = std::clamp(d.pickup, -1.0f, 1.0f);
}

void DualRig::updateEffectiveTime(int) noexcept
{
    effectiveTime = time;
}

void DualRig::guardNonFinite() noexcept
{
    if (! std::isfinite(handValue) || ! std::isfinite(pickupValue) || ! std::isfinite(effectiveTime))
        reset();
}
} // namespace galdris
