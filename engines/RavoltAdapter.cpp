/*
 * Hands the adapter calls straight to the engine with their arguments unchanged; the three
 * controls arrive there as drive, tone and level, in that order.
 */
#include "engines/RavoltAdapter.h"

namespace quorvane_engines
{
void RavoltAdapter::prepare(double sampleRate, int blockSize)
{
    engine.prepare(sampleRate, blockSize);
}

void RavoltAdapter::reset() { engine.reset(); }

void RavoltAdapter::setControls(float drive, float tone, float level)
{
    engine.setControls(drive, tone, level);
}

void RavoltAdapter::process(const float* inL, const float* inR, float* outL, float* outR,
                            int numSamples)
{
    engine.process(inL, inR, outL, outR, numSamples);
}
} // namespace quorvane_engines
