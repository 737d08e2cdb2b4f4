#pragma once

namespace galdris
{
// Gives the second player's signal another pickup tone at equal loudness.
//
// In this form the filter passes the signal unchanged and only tracks its value; the
// resonance biquad and the loudness compensation come with the full filter.
class PickupFilter
{
public:
    void prepare(double sampleRate);
    // Jumps to v at once and clears the filter's memory.
    void set(float v) noexcept;
    void makeCoefficients(float v) noexcept;
    // One sample, gliding toward the pickup value `target` (-1..1).
    float process(float x, float target) noexcept;

    bool active = false;
    double sampleRate = 48000.0;
    float value = 0.0f;
    float coefValue = 0.0f;
};
} // namespace galdris
