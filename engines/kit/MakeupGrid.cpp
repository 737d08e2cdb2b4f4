#include "engines/kit/MakeupGrid.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
// a + (b - a) * t, except that t == 1 gives b exactly: in float the formula misses b for
// many pairs, and the last row, column and slice must be reached exactly.
float interpolate(float a, float b, float t) noexcept
{
    return t == 1.0f ? b : a + (b - a) * t;
}

// Position x (0..1) scaled onto `steps` intervals: the interval index and the scaled position.
struct Cell
{
    int index;
    float scaled;
};

Cell cellOf(float x, int steps) noexcept
{
    // Written so that a NaN position also ends up at 0.
    const float clamped = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
    const float scaled = clamped * static_cast<float>(steps);
    return {std::min(static_cast<int>(scaled), steps - 1), scaled};
}

template <int N>
float lookupGrid(const float* g, float u, float v) noexcept
{
    constexpr int steps = N - 1;
    const Cell row = cellOf(v, steps);
    const Cell col = cellOf(u, steps);
    const float cu = col.scaled - static_cast<float>(col.index);
    const float* upper = g + row.index * N + col.index;
    const float* lower = upper + N;
    const float top = interpolate(upper[0], upper[1], cu);
    const float bottom = interpolate(lower[0], lower[1], cu);
    return interpolate(top, bottom, row.scaled - static_cast<float>(row.index));
}

template <int N>
float lookupSliceStack(const float* slices, int sliceCount, float c1, float u, float v) noexcept
{
    const Cell slice = cellOf(c1, sliceCount - 1);
    const float* first = slices + slice.index * N * N;
    const float a = lookupGrid<N>(first, u, v);
    const float b = lookupGrid<N>(first + N * N, u, v);
    return interpolate(a, b, slice.scaled - static_cast<float>(slice.index));
}
} // namespace

float lookupGrid9(const float* grid, float u, float v) noexcept
{
    return lookupGrid<9>(grid, u, v);
}

float lookupGrid17(const float* grid, float u, float v) noexcept
{
    return lookupGrid<17>(grid, u, v);
}

float lookupSliceStack9(const float* slices, int sliceCount, float c1, float u, float v) noexcept
{
    return lookupSliceStack<9>(slices, sliceCount, c1, u, v);
}

float lookupSliceStack17(const float* slices, int sliceCount, float c1, float u, float v) noexcept
{
    return lookupSliceStack<17>(slices, sliceCount, c1, u, v);
}

float makeupGainFromDb(float dB) noexcept
{
    return std::pow(10.0f, dB * 0.05f);
}
} // namespace quorvane
