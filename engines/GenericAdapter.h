#pragma once

#include "engines/EngineAdapter.h"

namespace quorvane_engines
{
// The adapter of every engine that has the four adapter operations itself: it holds the
// engine by value and forwards each call unchanged (no block splitting, no smoothing).
template <class Engine>
class GenericAdapter final : public EngineAdapter
{
public:
    void prepare(double sampleRate, int blockSize) override
    {
        engine.prepare(sampleRate, blockSize);
    }

    void reset() override { engine.reset(); }

    void setControls(float c1, float c2, float c3) override { engine.setControls(c1, c2, c3); }

    void process(const float* inL, const float* inR, float* outL, float* outR,
                 int numSamples) override
    {
        engine.process(inL, inR, outL, outR, numSamples);
    }

    Engine& getEngine() noexcept { return engine; }
    const Engine& getEngine() const noexcept { return engine; }

private:
    Engine engine;
};
} // namespace quorvane_engines
