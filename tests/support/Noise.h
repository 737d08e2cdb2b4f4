#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace quorvane_test
{
// Uniform white noise in -peak..peak, the same for the same seed.
inline std::vector<float> uniformNoise(std::size_t n, float peak, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-peak, peak);
    std::vector<float> x(n);
    for (auto& v : x)
        v = dist(random);
    return x;
}
} // namespace quorvane_test
