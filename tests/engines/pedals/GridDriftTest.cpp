#include "tools/gridmeasure/GridMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

// The committed tables must be what the generator makes of the engines as they are now: each
// case measures one slice that only the generator writes (no verbatim or pinned rows, outside
// the anchor fit) and compares it with the committed one. An engine that fits its range ends
// gets the range bumps the committed table carries.
namespace
{
using quorvane::grid::GridEngine;

int threads()
{
    return static_cast<int>(std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
}

void expectSliceMatches(const char* name, int slice)
{
    const GridEngine* engine = quorvane::grid::findGridEngine(name);
    ASSERT_NE(engine, nullptr);
    const std::vector<float> firstRow(engine->committed, engine->committed + engine->side);
    quorvane::grid::RangeFit range{};
    if (engine->fitRangeEnds)
        range = quorvane::grid::committedRangeFit(*engine);
    const auto regenerated = quorvane::grid::finishedSlice(*engine, slice, firstRow, threads(), &range);
    const float* committed = engine->committed + slice * engine->sliceValues();
    int measured = 0;
    for (int i = 0; i < engine->sliceValues(); ++i)
    {
        EXPECT_NEAR(regenerated[static_cast<size_t>(i)], committed[i], 0.01f + 1e-4f)
            << name << " slice " << slice << " row " << i / engine->side << " column "
            << i % engine->side;
        measured += quorvane::grid::isMeasured(*engine, slice, i / engine->side, i % engine->side);
    }
    EXPECT_GT(measured, engine->sliceValues() / 2) << name;
}

TEST(GridDrift, LumiskaFastestSliceMatchesTheCommittedTable)
{
    expectSliceMatches("Lumiska", 4);
}

TEST(GridDrift, TolvaFastestSliceMatchesTheCommittedTable)
{
    expectSliceMatches("Tolva", 4);
}

TEST(GridDrift, NiskFastestSliceMatchesTheCommittedTable)
{
    expectSliceMatches("Nisk", 8);
}

TEST(GridDrift, QuenLongestTimeSliceMatchesTheCommittedTable)
{
    // Both range bumps reach into this slice.
    expectSliceMatches("Quen", 2);
}

TEST(GridDrift, LumiskaMeasurementReproducesTheGivenFirstSlice)
{
    // The stimulus was chosen for this; a change to the engine or the measure shows here.
    const GridEngine* engine = quorvane::grid::findGridEngine("Lumiska");
    ASSERT_NE(engine, nullptr);
    std::vector<std::thread> pool;
    std::vector<double> residual(81, 0.0);
    const int count = threads();
    for (int t = 0; t < count; ++t)
        pool.emplace_back([&, t] {
            for (int i = 9 + t; i < 81; i += count)
                if (i % 9 != 0)
                    residual[static_cast<size_t>(i)] =
                        quorvane::grid::measurePointDb(*engine, 0, i / 9, i % 9) - engine->verbatimSlice0[i];
        });
    for (auto& thread : pool)
        thread.join();
    for (int i = 0; i < 81; ++i)
        EXPECT_NEAR(residual[static_cast<size_t>(i)], 0.0, 0.1) << "row " << i / 9 << " column " << i % 9;
}
} // namespace
