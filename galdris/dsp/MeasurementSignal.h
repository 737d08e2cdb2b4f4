#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace galdris
{
// The signal and analysis primitives of the chain measurement: a synthetic plucked-string
// phrase, one plucked string, a lagged dot product, a K-weighted copy and a four-band check
// of how two signals add up. They run on the measurement thread and allocate freely.

struct PluckContext
{
    double sampleRate = 48000.0;
    std::uint32_t state = 20260924u; // the noise generator, shared by successive plucks
};

// Six open strings one after another, then the chord of all six; the same on every call.
void makeTestSignal(std::vector<float>& out, double sampleRate);

// Adds one plucked string (a decaying noise table) to out from start, growing out as needed.
void pluck(PluckContext& context, std::vector<float>& out, std::size_t start, double frequency, double seconds,
           float amplitude);

struct LagDotContext
{
    std::size_t start = 0;
    std::size_t end = 0; // one past the last index of a
    const std::vector<float>& b;
    const std::vector<float>& a;
};

// Sum over k in [start, end) of a[k] x b[k + lag] in double; b outside its range counts as 0.
double lagDot(const LagDotContext& context, int lag);

// out = in through the K-weighting pair (double precision, memories cleared), single
// precision between the two stages. Returns out.
std::vector<float>& kWeightedCopy(std::vector<float>& out, const std::vector<float>& in, double sampleRate);

// The bands of the summation check: 60-150, 150-400, 400-1500 and 1500-6000 Hz.
using BandValues = std::array<float, 4>;

// For each band, 10 log10 of the power of a + gain x b[k + lag] over the powers of a and of
// the scaled b, summed from sample skip to count - 1: about +3 dB in phase, 0 dB unrelated,
// far below 0 where the two cancel.
void bandSummation(BandValues& out, const std::vector<float>& a, const std::vector<float>& b, int lag, float gain,
                   std::size_t skip, std::size_t count, double sampleRate);
} // namespace galdris
