#pragma once

#include "tests/support/Noise.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Test signals and measures shared by the engine tests.
namespace quorvane_test
{
inline float peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

inline double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

// Renders inL and inR (of one length) in blocks of 512, as the board would; returns left and right.
template <class Processor>
std::pair<std::vector<float>, std::vector<float>> renderStereo(Processor& engine, const std::vector<float>& inL,
                                                               const std::vector<float>& inR)
{
    std::vector<float> left(inL.size()), right(inL.size());
    for (size_t start = 0; start < inL.size(); start += 512)
    {
        const int n = static_cast<int>(std::min<size_t>(512, inL.size() - start));
        engine.process(inL.data() + start, inR.data() + start, left.data() + start, right.data() + start, n);
    }
    return { left, right };
}

// Renders `in` on both channels (one shared input) in blocks of 512; returns left and right.
template <class Processor>
std::pair<std::vector<float>, std::vector<float>> renderStereo(Processor& engine, const std::vector<float>& in)
{
    return renderStereo(engine, in, in);
}
} // namespace quorvane_test
