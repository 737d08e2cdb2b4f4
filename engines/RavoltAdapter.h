#pragma once

#include "engines/EngineAdapter.h"
#include "engines/RavoltEngine.h"

namespace quorvane_engines
{
// The overdrive's adapter. setControls only stores the clamped knobs: the engine smooths and
// derives everything else from them once per sample frame.
class RavoltAdapter final : public EngineAdapter
{
public:
    void prepare(double sampleRate, int blockSize) override;
    void reset() override;
    void setControls(float drive, float tone, float level) override;
    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) override;

    const quorvane::RavoltEngine& getEngine() const noexcept { return engine; }

private:
    quorvane::RavoltEngine engine;
};
} // namespace quorvane_engines
