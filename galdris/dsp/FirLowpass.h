#pragma once

#include <cstdint>
#include <vector>

namespace galdris
{
// A linear-phase FIR low-pass (Kaiser-windowed sinc) that keeps the stream resampler's
// conversions from folding audible content. Designed off the audio thread; process is
// real-time safe.
class FirLowpass
{
public:
    std::vector<float> taps;    // N coefficients, N odd, symmetric, summing to 1; empty: not in use
    std::vector<float> history; // 2N samples: each input is written twice (see process)
    std::int32_t position = 0;  // 0..N-1, next write slot
    double rate = 0.0;          // Hz, the rate the filter runs at
    double passEdge = 0.0;      // Hz
    double stopEdge = 0.0;      // Hz
    double attenuationDb = 0.0; // measured over the stopband of the final design
    double rippleDb = 0.0;      // largest measured deviation over the passband of the final design

    // Grows the filter from Kaiser's estimate until it reaches 105 dB of stopband attenuation
    // and 0.001 dB of passband ripple, or passes 8191 taps. A pass edge (stopEdge - 2050 Hz,
    // at most 20 kHz) at or below 0 leaves the filter out of use.
    void design(double sampleRate, double stopEdgeHz);

    // Not in use: no taps, no history.
    void clear();

    bool inUse() const noexcept { return !taps.empty(); }

    // Audio thread: filters n samples in place; nothing happens when the filter is not in use.
    void process(float* samples, int n) noexcept;
};
} // namespace galdris
