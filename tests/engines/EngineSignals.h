#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

// Test signals and measures shared by the engine tests.
namespace quorvane_test
{
// Uniform white noise in -peak..peak, the same for the same seed.
inline std::vector<float> uniformNoise(size_t n, float peak, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-peak, peak);
    std::vector<float> x(n);
    for (auto& v : x)
        v = dist(random);
    return x;
}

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

// Renders `in` on both channels in blocks of 512; returns left and right.
template <class Processor>
std::pair<std::vector<float>, std::vector<float>> renderStereo(Processor& engine, const std::vector<float>& in)
{
    std::vector<float> left(in.size()), right(in.size());
    for (size_t start = 0; start < in.size(); start += 512)
    {
        const int n = static_cast<int>(std::min<size_t>(512, in.size() - start));
        engine.process(in.data() + start, in.data() + start, left.data() + start, right.data() + start, n);
    }
    return { left, right };
}
} // namespace quorvane_test
