#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/QuenEngine.h"
#include "tools/gridmeasure/GridMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using quorvane::kQuenMakeupGrid;
using quorvane::grid::LatticePoint;

constexpr int kSide = quorvane::QuenEngine::kGridSide;

float at(int slice, int row, int column)
{
    return kQuenMakeupGrid[(slice * kSide + row) * kSide + column];
}

const quorvane::grid::GridEngine& quen()
{
    static const auto* engine = quorvane::grid::findGridEngine("Quen");
    return *engine;
}

TEST(QuenGrid, ReachesItsRangeKeepsTheDryColumnAndCorners)
{
    // Each end is reached once, at the bump's centre, not on a plateau the clamp cut.
    const auto [low, high] = std::minmax_element(std::begin(kQuenMakeupGrid), std::end(kQuenMakeupGrid));
    EXPECT_EQ(*low, -7.45f);
    EXPECT_EQ(*high, 3.40f);
    EXPECT_EQ(std::count(std::begin(kQuenMakeupGrid), std::end(kQuenMakeupGrid), -7.45f), 1);
    EXPECT_EQ(std::count(std::begin(kQuenMakeupGrid), std::end(kQuenMakeupGrid), 3.40f), 1);
    for (int slice = 0; slice < quorvane::QuenEngine::kGridSlices; ++slice)
        for (int row = 0; row < kSide; ++row)
            EXPECT_EQ(at(slice, row, 0), 0.0f) << slice << ", " << row;
    EXPECT_EQ(at(0, 0, 16), 0.04f);   // MIX 1, FEEDBACK 0
    EXPECT_EQ(at(0, 16, 16), -6.60f); // MIX 1, FEEDBACK 1

    quorvane::QuenEngine engine;
    engine.setControls(0.35f, 0.35f, 0.35f);
    EXPECT_NEAR(20.0f * std::log10(engine.getGainTarget()), 2.12f, 0.005f);
    engine.setControls(0.8f, 0.9f, 0.0f);
    EXPECT_EQ(engine.getGainTarget(), 1.0f);
}

TEST(QuenGrid, RangeBumpsAreWideAndSmoothAndSpareTheFirstSliceAndDryColumn)
{
    // Two centres close enough for the bumps to overlap: both must still land on the ends.
    struct Case
    {
        LatticePoint low, high;
        double lowDb, highDb;
    };
    const Case cases[] = {{{1, 16, 16}, {2, 0, 8}, -6.64, 3.07}, {{2, 9, 9}, {2, 7, 7}, -1.0, 2.0}};
    const auto& e = quen();
    for (const auto& c : cases)
    {
        const auto fit = quorvane::grid::fitRange(e, {c.low, c.high}, {c.lowDb, c.highDb});
        auto correction = [&](int slice, int row, int column) {
            return quorvane::grid::rangeCorrection(e, fit, slice, row, column);
        };
        EXPECT_NEAR(c.lowDb + correction(c.low.slice, c.low.row, c.low.column), e.minDb, 1e-6);
        EXPECT_NEAR(c.highDb + correction(c.high.slice, c.high.row, c.high.column), e.maxDb, 1e-6);
        const double heights = std::fabs(fit.heights[0]) + std::fabs(fit.heights[1]);
        for (int slice = 0; slice < e.slices; ++slice)
            for (int row = 0; row < e.side; ++row)
                for (int column = 0; column < e.side; ++column)
                {
                    if (slice == 0 || column == 0)
                    {
                        ASSERT_EQ(correction(slice, row, column), 0.0) << slice << " " << row << " " << column;
                    }
                    // No step within a slice takes more than 0.3 of the bumps' heights: a
                    // point moved alone would take all of it, a bump one step wide half.
                    if (column + 1 < e.side)
                    {
                        ASSERT_LT(std::fabs(correction(slice, row, column + 1) - correction(slice, row, column)),
                                  0.3 * heights)
                            << slice << " " << row << " " << column;
                    }
                    if (row + 1 < e.side)
                    {
                        ASSERT_LT(std::fabs(correction(slice, row + 1, column) - correction(slice, row, column)),
                                  0.3 * heights)
                            << slice << " " << row << " " << column;
                    }
                }
        if (&c == &cases[0])
        {
            // Two steps from its centre, far from the other one, the low bump still carries
            // most of its height.
            const LatticePoint p = c.low;
            EXPECT_GT(correction(p.slice, p.row - 2, p.column - 2) / fit.heights[0], 0.6);
        }
    }
}

TEST(QuenGrid, CommittedTableMatchesTheEnginesMeasurement)
{
    // Lattice points away from the pinned rows and the default knobs' fit: each must be what
    // the generator makes of the engine now, its measurement plus the range bumps (centred on
    // the committed extremes, their heights from those points measured anew).
    const auto& e = quen();
    const auto fit = quorvane::grid::committedRangeFit(e);
    const LatticePoint points[] = {{0, 12, 14}, {1, 14, 13}, {2, 3, 12}, {2, 8, 4}, {2, 15, 14}, {2, 2, 7}};
    for (const LatticePoint p : points)
    {
        ASSERT_TRUE(quorvane::grid::isMeasured(e, p.slice, p.row, p.column));
        const double measured = quorvane::grid::measurePointDb(e, p.slice, p.row, p.column);
        const double expected = measured + quorvane::grid::rangeCorrection(e, fit, p.slice, p.row, p.column);
        EXPECT_NEAR(at(p.slice, p.row, p.column), expected, 0.006)
            << "slice " << p.slice << " row " << p.row << " column " << p.column;
    }
}
} // namespace
