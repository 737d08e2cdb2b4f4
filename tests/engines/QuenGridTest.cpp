/*
 * Guards the Quen engine's makeup table, a three-dimensional grid of gains in dB. One test checks
 * its limits, its zero first column and two corners, then reads gains back through QuenEngine; the
 * other measures a few points anew and compares them with the stored cells.
 */
#include "engines/GridMeasure.h"
#include "engines/MakeupGrid.h"
#include "engines/MakeupGridData.h"
#include "engines/QuenEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using quorvane::kQuenMakeupGrid;

constexpr int kSide = quorvane::QuenEngine::kGridSide;

// The column varies fastest, then the row, then the slice: one slice further is kSide * kSide
// entries on.
float at(int slice, int row, int column)
{
    return kQuenMakeupGrid[(slice * kSide + row) * kSide + column];
}

TEST(QuenGrid, KeepsItsRangeDryColumnAndCorners)
{
    const auto [low, high] = std::minmax_element(std::begin(kQuenMakeupGrid), std::end(kQuenMakeupGrid));
    EXPECT_GE(*low, -7.45f);
    EXPECT_LE(*high, 3.40f);
    for (int slice = 0; slice < quorvane::QuenEngine::kGridSlices; ++slice)
        for (int row = 0; row < kSide; ++row)
            EXPECT_EQ(at(slice, row, 0), 0.0f) << slice << ", " << row;
    EXPECT_EQ(at(0, 0, 16), 0.04f);   // MIX 1, FEEDBACK 0
    EXPECT_EQ(at(0, 16, 16), -6.60f); // MIX 1, FEEDBACK 1

    quorvane::QuenEngine engine;
    engine.setControls(0.35f, 0.35f, 0.35f);
    // Converts the linear gain to dB; 2.12 dB is a factor of about 1.28.
    EXPECT_NEAR(20.0f * std::log10(engine.getGainTarget()), 2.12f, 0.005f);
    engine.setControls(0.8f, 0.9f, 0.0f);
    EXPECT_EQ(engine.getGainTarget(), 1.0f);
}

TEST(QuenGrid, CommittedTableMatchesTheEnginesMeasurement)
{
    // Lattice points away from the pinned rows and the default knobs' fit: each must still be
    // what the generator measures now, to its rounding step.
    const auto* engine = quorvane::grid::findGridEngine("Quen");
    ASSERT_NE(engine, nullptr);
    struct Point
    {
        int slice, row, column;
    };
    const Point points[] = {{0, 12, 14}, {1, 14, 13}, {2, 3, 12}, {2, 8, 4}};
    for (const Point p : points)
    {
        // A cell the generator does not measure has nothing to be compared with, so a newly added
        // point must pass this first.
        ASSERT_TRUE(quorvane::grid::isMeasured(*engine, p.slice, p.row, p.column));
        const double measured = quorvane::grid::measurePointDb(*engine, p.slice, p.row, p.column);
        EXPECT_NEAR(at(p.slice, p.row, p.column), measured, 0.006)
            << "slice " << p.slice << " row " << p.row << " column " << p.column;
    }
}
} // namespace
