#include "engines/kit/MakeupGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{
template <int N>
std::array<float, N * N> productGrid()
{
    // g[r][c] = r * c: bilinear interpolation reproduces it exactly inside each cell.
    std::array<float, N * N> g{};
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            g[static_cast<size_t>(r * N + c)] = static_cast<float>(r * c);
    return g;
}

// A pair for which a + (b - a) * 1 is not b in float.
constexpr float kNear = 0.38f;
constexpr float kFar = 2.51f;

bool formulaMissesFar()
{
    volatile float one = 1.0f;
    return kNear + (kFar - kNear) * one != kFar;
}

template <int N>
std::array<float, N * N> gridEndingInAnAwkwardPair()
{
    // Every value kNear except the last row and column, so that interpolating towards the
    // last element goes from kNear to kFar.
    std::array<float, N * N> g{};
    g.fill(kNear);
    g[N * N - 1] = kFar;
    g[0] = -1.5f;
    g[N - 1] = 2.25f;
    g[N * (N - 1)] = 3.125f;
    return g;
}

TEST(MakeupGrid, CornersAreExactAndOutsideValuesClamp)
{
    ASSERT_TRUE(formulaMissesFar());
    const auto g9 = gridEndingInAnAwkwardPair<9>();
    const auto g17 = gridEndingInAnAwkwardPair<17>();
    struct Case
    {
        float u, v, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, -1.5f},  {1.0f, 0.0f, 2.25f},  {0.0f, 1.0f, 3.125f}, {1.0f, 1.0f, kFar},
        {-2.0f, -0.1f, -1.5f}, {7.0f, -1.0f, 2.25f}, {-1.0f, 1.5f, 3.125f}, {1.01f, 9.0f, kFar},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), kFar},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(quorvane::lookupGrid9(g9.data(), c.u, c.v), c.expected) << c.u << ", " << c.v;
        EXPECT_EQ(quorvane::lookupGrid17(g17.data(), c.u, c.v), c.expected) << c.u << ", " << c.v;
    }
}

TEST(MakeupGrid, LastColumnAndRowAreReachedExactly)
{
    // Along the last column (u = 1) and row (v = 1) the lookup hits grid values exactly.
    const auto g = productGrid<17>();
    for (int i = 0; i <= 16; ++i)
    {
        const float t = static_cast<float>(i) / 16.0f;
        EXPECT_EQ(quorvane::lookupGrid17(g.data(), 1.0f, t), 16.0f * static_cast<float>(i));
        EXPECT_EQ(quorvane::lookupGrid17(g.data(), t, 1.0f), 16.0f * static_cast<float>(i));
    }
}

TEST(MakeupGrid, BilinearMidpointOfACell)
{
    const auto g = productGrid<9>();
    // Row 2.5, column 3.5 of 8: corners 6, 8 (row 2) and 9, 12 (row 3).
    // top = 6 + (8 - 6) * 0.5 = 7; bottom = 9 + (12 - 9) * 0.5 = 10.5; 7 + 3.5 * 0.5 = 8.75.
    EXPECT_EQ(quorvane::lookupGrid9(g.data(), 3.5f / 8.0f, 2.5f / 8.0f), 8.75f);

    // Not symmetric in u and v: v picks the row.
    std::array<float, 81> rows{};
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
            rows[static_cast<size_t>(r * 9 + c)] = static_cast<float>(r);
    EXPECT_EQ(quorvane::lookupGrid9(rows.data(), 0.0f, 0.25f), 2.0f);
    EXPECT_EQ(quorvane::lookupGrid9(rows.data(), 0.25f, 0.0f), 0.0f);
}

TEST(MakeupGrid, InteriorValuesFollowTheFormulaBitForBit)
{
    // Away from fraction 1 the lookup is the plain formula, evaluated in float.
    std::array<float, 81> g{};
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = std::sin(0.37f * static_cast<float>(i)) * 4.0f;
    const float u = 0.3f, v = 0.71f;
    const float cu = u * 8.0f, rv = v * 8.0f;
    const int c = static_cast<int>(cu), r = static_cast<int>(rv);
    const auto at = [&](int row, int col) { return g[static_cast<size_t>(row * 9 + col)]; };
    const float top = at(r, c) + (at(r, c + 1) - at(r, c)) * (cu - static_cast<float>(c));
    const float bottom = at(r + 1, c) + (at(r + 1, c + 1) - at(r + 1, c)) * (cu - static_cast<float>(c));
    EXPECT_EQ(quorvane::lookupGrid9(g.data(), u, v), top + (bottom - top) * (rv - static_cast<float>(r)));
}

TEST(MakeupGrid, SliceStackInterpolatesBetweenSlices)
{
    ASSERT_TRUE(formulaMissesFar());
    // Three constant 9 x 9 slices (M = 2): 0 dB, 2 dB and kFar dB, then a 17 x 17 stack of
    // kNear and kFar.
    std::array<float, 3 * 81> stack9{};
    for (size_t i = 0; i < 81; ++i)
    {
        stack9[i] = 0.0f;
        stack9[81 + i] = 2.0f;
        stack9[162 + i] = kFar;
    }
    std::array<float, 2 * 289> stack17{};
    for (size_t i = 0; i < 289; ++i)
    {
        stack17[i] = kNear;
        stack17[289 + i] = kFar;
    }
    struct Case
    {
        float c1, expected9, expected17;
    };
    const Case cases[] = {
        {0.0f, 0.0f, kNear},
        {0.25f, 1.0f, kNear + (kFar - kNear) * 0.25f},
        {0.5f, 2.0f, kNear + (kFar - kNear) * 0.5f},
        {0.75f, 2.0f + (kFar - 2.0f) * 0.5f, kNear + (kFar - kNear) * 0.75f},
        {1.0f, kFar, kFar},
        {-3.0f, 0.0f, kNear},
        {4.0f, kFar, kFar},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(quorvane::lookupSliceStack9(stack9.data(), 3, c.c1, 0.4f, 0.6f), c.expected9) << c.c1;
        EXPECT_EQ(quorvane::lookupSliceStack17(stack17.data(), 2, c.c1, 0.9f, 0.2f), c.expected17) << c.c1;
    }
}

TEST(MakeupGrid, ZeroDecibelsIsUnityGain)
{
    EXPECT_EQ(quorvane::makeupGainFromDb(0.0f), 1.0f);
    EXPECT_NEAR(quorvane::makeupGainFromDb(-6.0f), 0.5011872f, 1e-6f);
    EXPECT_NEAR(quorvane::makeupGainFromDb(2.94f), 1.4028f, 1e-4f);
}
} // namespace
