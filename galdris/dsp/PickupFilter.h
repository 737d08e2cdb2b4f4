#pragma once

#include "galdris/dsp/KWeighting.h"

namespace galdris
{
// Gives the second player's signal another pickup: takes the 3200 Hz resonance of a
// standard pickup out and puts one between 2000 Hz (Q 1, at -1) and 5000 Hz (Q 3, at +1)
// in, and keeps the K-weighted loudness of the result equal to its input.
//
// Audio thread, except prepare.
class PickupFilter
{
public:
    void prepare(double sampleRate);
    // Jumps to v at once and clears the filter's memory.
    void set(float v) noexcept;
    // The biquad for pickup value v, worked out in double precision.
    void makeCoefficients(float v) noexcept;
    // One sample, gliding toward the pickup value `target` (-1..1).
    float process(float x, float target) noexcept;

    bool active = false;
    double sampleRate = 48000.0;
    float value = 0.0f;
    float coefValue = 0.0f;
    float compGain = 1.0f;

    // Read by tests: the biquad as made for coefValue.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

private:
    float valueCoef = 0.0f;
    float compCoef = 0.0f;
    int updateCount = 0;
    float s1 = 0.0f, s2 = 0.0f;
    KWeighting inputWeighting, outputWeighting;
    double powerIn = 0.0, powerOut = 0.0;
    double powerCoef = 0.0;
};
} // namespace galdris
