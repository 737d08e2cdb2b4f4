#pragma once

#include <memory>

namespace quorvane_engines
{
// One effect pedal's engine as the board drives it. All calls come from the audio thread
// (or the preparing thread while audio is stopped); implementations take no locks.
class EngineAdapter
{
public:
    virtual ~EngineAdapter() = default;

    // Rate-dependent lengths and coefficients, buffer sizes; clears the signal state.
    virtual void prepare(double sampleRate, int blockSize) = 0;

    // Clears the signal state; keeps knobs and oscillator phases.
    virtual void reset() = 0;

    // The pedal's three knobs, each clamped to 0..1.
    virtual void setControls(float c1, float c2, float c3) = 0;

    // Renders numSamples stereo frames; the outputs are separate from the inputs.
    virtual void process(const float* inL, const float* inR, float* outL, float* outR,
                         int numSamples) = 0;
};

// A new adapter for pedal kind 0..7 (the pedal table's rows); null for any other kind.
std::unique_ptr<EngineAdapter> makeEngineAdapter(int kind);

// Sets the knobs and runs the engine on silence for a quarter second, so smoothers have
// settled and oscillators have run before the first audible block. Allocates.
void primeEngine(EngineAdapter& adapter, double sampleRate, int blockSize, float c1, float c2,
                 float c3);
} // namespace quorvane_engines
