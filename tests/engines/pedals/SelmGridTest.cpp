/*
 * Holds the committed makeup table to three things: its fixed values, the gain the engine draws
 * from it, and a fresh measurement of a few points. The table, in dB, is read by slice for DECAY,
 * row for TONE and column for the wet amount, and the engine tests need no prepare because
 * setControls alone sets the gain target.
 */
#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/SelmEngine.h"
#include "tools/gridmeasure/GridMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using quorvane::kSelmMakeupGrid;

constexpr int kSide = quorvane::SelmEngine::kGridSide;

float at(int slice, int row, int column)
{
    // The slice is the outermost index and the column the innermost; nothing checks the range.
    return kSelmMakeupGrid[(slice * kSide + row) * kSide + column];
}

TEST(SelmGrid, KeepsItsRangeZeroSlicesAndCorners)
{
    const auto [low, high] = std::minmax_element(std::begin(kSelmMakeupGrid), std::end(kSelmMakeupGrid));
    EXPECT_EQ(*low, -9.165f);
    EXPECT_EQ(*high, 0.0f);
    for (int i = 0; i < 6 * kSide * kSide; ++i)
        ASSERT_EQ(kSelmMakeupGrid[i], 0.0f) << i;
    // Column 0 is wet amount 0, where there is no wet sound to make up for.
    for (int slice = 0; slice < quorvane::SelmEngine::kGridSlices; ++slice)
        for (int row = 0; row < kSide; ++row)
            EXPECT_EQ(at(slice, row, 0), 0.0f) << slice << ", " << row;
    EXPECT_EQ(at(16, 0, 0), 0.0f);
    EXPECT_EQ(at(16, 0, 16), -5.78f);  // wet 1, TONE 0
    EXPECT_EQ(at(16, 16, 16), -9.165f); // wet 1, TONE 1: the lowest value, -9.16 to two decimals
}

TEST(SelmGrid, MakeupIsExactlyOneForLowDecaysAndAtTheDefaultKnobs)
{
    struct Case
    {
        float decay, tone, mix;
    };
    // DECAY 0.3125, or 5/16, still gives gain 1, in step with the six zero slices checked above.
    const Case cases[] = {{0.0f, 0.0f, 1.0f}, {0.3125f, 1.0f, 0.5f}, {0.2f, 0.4f, 0.3f},
                          {0.3125f, 0.7f, 1.0f}, {0.5f, 0.5f, 0.15f}};
    for (const auto& c : cases)
    {
        quorvane::SelmEngine engine;
        engine.setControls(c.decay, c.tone, c.mix);
        EXPECT_EQ(engine.getGainTarget(), 1.0f) << c.decay << ", " << c.tone << ", " << c.mix;
    }
    // Past MIX 0.5 the column stays at the full wet amount.
    quorvane::SelmEngine half, full;
    half.setControls(0.9f, 0.3f, 0.5f);
    full.setControls(0.9f, 0.3f, 0.9f);
    EXPECT_EQ(half.getGainTarget(), full.getGainTarget());
    EXPECT_LT(full.getGainTarget(), 1.0f);
}

TEST(SelmGrid, CommittedTableMatchesTheEnginesMeasurement)
{
    // Measured lattice points away from the default knobs' fit; the pins' correction field
    // is added on top of the measurement, so it is part of the expectation.
    const auto* engine = quorvane::grid::findGridEngine("Selm");
    ASSERT_NE(engine, nullptr);
    struct Point
    {
        int slice, row, column;
    };
    const Point points[] = {{6, 4, 16}, {11, 3, 12}, {16, 8, 8}};
    const auto errors = quorvane::grid::spreadPinErrors(*engine);
    for (const Point p : points)
    {
        // A point that is not measured would have no measurement to compare with.
        ASSERT_TRUE(quorvane::grid::isMeasured(*engine, p.slice, p.row, p.column));
        const double measured = quorvane::grid::measurePointDb(*engine, p.slice, p.row, p.column);
        const double corrected =
            measured + quorvane::grid::spreadPinCorrection(*engine, errors, p.slice, p.row, p.column);
        // Rounding to three decimals moves a value by up to 0.0005, which this tolerance just
        // admits.
        EXPECT_NEAR(at(p.slice, p.row, p.column), corrected, 0.0006)
            << "slice " << p.slice << " row " << p.row << " column " << p.column;
    }
}
} // namespace
