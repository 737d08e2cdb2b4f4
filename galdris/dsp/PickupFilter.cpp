#include "galdris/dsp/PickupFilter.h"

namespace galdris
{
void PickupFilter::prepare(double rate)
{
    sampleRate = rate;
    set(0.0f);
}

void PickupFilter::set(float v) noexcept
{
    value = v;
    active = v != 0.0f;
    makeCoefficients(v);
}

void PickupFilter::makeCoefficients(float v) noexcept
{
    coefValue = v;
}

float PickupFilter::process(float x, float target) noexcept
{
    value = target;
    active = target != 0.0f;
    return x;
}
} // namespace galdris
