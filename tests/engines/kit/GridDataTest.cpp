/*
 * Checks the committed gain tables, in dB, value by value and then through the engines that report
 * a gain. Tables are found by engine name and read as stacks of square slices, so the same loops
 * serve different sizes. The tests cover fixed values, range and rounding, agreement between
 * slices, smoothness, and the gain at the default knobs.
 */
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/LumiskaEngine.h"
#include "engines/pedals/NiskEngine.h"
#include "engines/pedals/TolvaEngine.h"
#include "tools/gridmeasure/GridMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Hard gates on the committed makeup-gain tables: the fixed slice, the pinned corners, the
// ranges and the anchors must hold exactly, whatever the measurement produced.
namespace
{
using quorvane::grid::GridEngine;

const GridEngine& engineNamed(const char* name)
{
    const GridEngine* engine = quorvane::grid::findGridEngine(name);
    EXPECT_NE(engine, nullptr) << name;
    return *engine;
}

float at(const GridEngine& e, int slice, int row, int column)
{
    // Slices follow one another, each stored row by row. With side 9, slice 1, row 2, column 3 is
    // element (9 + 2) * 9 + 3 = 102.
    return e.committed[(slice * e.side + row) * e.side + column];
}

TEST(GridData, LumiskaFirstSliceIsTheGivenOne)
{
    const float given[9][9] = {
        {0.00f, 0.70f, 1.41f, 2.13f, 2.80f, 3.40f, 3.88f, 4.18f, 4.26f},
        {0.00f, 0.71f, 1.44f, 2.16f, 2.85f, 3.48f, 3.98f, 4.31f, 4.39f},
        {0.00f, 0.73f, 1.49f, 2.25f, 2.99f, 3.66f, 4.23f, 4.60f, 4.72f},
        {0.00f, 0.72f, 1.48f, 2.23f, 2.96f, 3.63f, 4.18f, 4.53f, 4.62f},
        {0.00f, 0.71f, 1.43f, 2.15f, 2.84f, 3.45f, 3.94f, 4.22f, 4.27f},
        {0.00f, 0.69f, 1.38f, 2.05f, 2.68f, 3.22f, 3.64f, 3.85f, 3.84f},
        {0.00f, 0.66f, 1.31f, 1.94f, 2.51f, 2.99f, 3.33f, 3.47f, 3.40f},
        {0.00f, 0.63f, 1.24f, 1.81f, 2.32f, 2.73f, 2.99f, 3.07f, 2.97f},
        {0.00f, 0.60f, 1.18f, 1.71f, 2.16f, 2.50f, 2.71f, 2.72f, 2.55f},
    };
    // Slice 0 comes first in the table, so its index needs no slice offset.
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column)
            EXPECT_EQ(quorvane::kLumiskaMakeupGrid[row * 9 + column], given[row][column])
                << row << " " << column;
}

TEST(GridData, EveryValueLiesInItsRangeOnTheRoundingStep)
{
    struct Case
    {
        const char* name;
        float minDb, maxDb;
        int values;
    };
    // The counts are slices times side squared: 405 = 5 * 9 * 9 and 1445 = 5 * 17 * 17. A table
    // that changes shape must change its count here.
    const Case cases[] = {{"Lumiska", 0.0f, 4.72f, 405},
                          {"Tolva", -1.72f, 3.67f, 1445},
                          {"Nisk", 0.0f, 6.23f, 729},
                          {"Quen", -7.45f, 3.40f, 867}};
    for (const auto& c : cases)
    {
        const GridEngine& e = engineNamed(c.name);
        ASSERT_EQ(e.values(), c.values) << c.name;
        for (int i = 0; i < e.values(); ++i)
        {
            const float v = e.committed[i];
            ASSERT_GE(v, c.minDb) << c.name << " " << i;
            ASSERT_LE(v, c.maxDb) << c.name << " " << i;
            // Values are multiples of 0.01 dB. Most such decimals have no exact float form, so the
            // product is compared with a small tolerance.
            ASSERT_NEAR(v * 100.0f, std::round(v * 100.0f), 1e-3f) << c.name << " " << i;
        }
    }
}

TEST(GridData, DryColumnsAreZeroAndFirstRowsAgreeAcrossSlices)
{
    // Quen is not in this list, so neither rule is checked for it.
    for (const char* name : {"Lumiska", "Tolva", "Nisk"})
    {
        const GridEngine& e = engineNamed(name);
        for (int slice = 0; slice < e.slices; ++slice)
            for (int i = 0; i < e.side; ++i)
            {
                // DEPTH 0 doesn't depend on RATE; MIX 0 is the dry signal alone.
                EXPECT_EQ(at(e, slice, 0, i), at(e, 0, 0, i)) << name << " slice " << slice;
                // The zero column applies only to tables that carry this flag. Tolva can't be one
                // of them, since its first value is pinned at 2.28 dB below.
                if (e.dryFirstColumn)
                {
                    EXPECT_EQ(at(e, slice, i, 0), 0.0f) << name << " slice " << slice << " row " << i;
                }
            }
    }
}

TEST(GridData, CornersAreAsGiven)
{
    struct Case
    {
        const char* name;
        int slice, row, column;
        float dB;
    };
    // Column 16 is the last of a 17-wide row and column 8 the last of a 9-wide one. Nisk's column
    // 6 is no corner: it pins a point inside the row, from which the gain falls to 4.71 dB.
    const Case cases[] = {
        {"Lumiska", 0, 0, 0, 0.0f},  {"Lumiska", 0, 0, 8, 4.26f}, {"Tolva", 0, 0, 0, 2.28f},
        {"Tolva", 0, 0, 16, -1.00f}, {"Nisk", 0, 0, 0, 0.0f},     {"Nisk", 0, 0, 6, 6.21f},
        {"Nisk", 0, 0, 8, 4.71f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(engineNamed(c.name), c.slice, c.row, c.column), c.dB)
            << c.name << " " << c.row << " " << c.column;
}

TEST(GridData, NeighboursDifferByLessThanTheSteepestRealSlope)
{
    // A smooth surface. The steepest real slopes (Nisk rising from MIX 0, Tolva's last
    // FEEDBACK step) are about 1.5 dB a lattice step; Quen's last FEEDBACK step at full MIX
    // and TIME measures 2.02 dB, a little more under the range bump there. A pin or fit that
    // doesn't blend in leaves a larger one.
    struct Case
    {
        const char* name;
        float limit;
    };
    const Case cases[] = {{"Lumiska", 2.0f}, {"Tolva", 2.0f}, {"Nisk", 2.0f}, {"Quen", 2.1f}};
    for (const auto& [name, limit] : cases)
    {
        const GridEngine& e = engineNamed(name);
        for (int slice = 0; slice < e.slices; ++slice)
            for (int row = 0; row < e.side; ++row)
                for (int column = 0; column < e.side; ++column)
                {
                    // Compares only with the next element on each axis, so a pair is checked once.
                    // Without the bound, column + 1 would run into the first value of the next
                    // row, which is no neighbour.
                    if (column + 1 < e.side)
                    {
                        EXPECT_LT(std::fabs(at(e, slice, row, column + 1) - at(e, slice, row, column)), limit)
                            << name << " " << slice << " " << row << " " << column;
                    }
                    if (row + 1 < e.side)
                    {
                        EXPECT_LT(std::fabs(at(e, slice, row + 1, column) - at(e, slice, row, column)), limit)
                            << name << " " << slice << " " << row << " " << column;
                    }
                    // Steps between slices have the same limit as steps within one, so the gain
                    // can't jump along the third axis either.
                    if (slice + 1 < e.slices)
                    {
                        EXPECT_LT(std::fabs(at(e, slice + 1, row, column) - at(e, slice, row, column)), limit)
                            << name << " " << slice << " " << row << " " << column;
                    }
                }
    }
}

template <class Engine>
float trimAtDefaults(float c1, float c2, float c3)
{
    Engine engine;
    // The target is read right after the knobs are set, without prepare or any audio, so
    // setControls alone must bring it up to date.
    engine.setControls(c1, c2, c3);
    // Converts the linear gain back to dB: a gain of 1.4028 gives 2.94.
    return 20.0f * std::log10(engine.getGainTarget());
}

TEST(GridData, DefaultKnobsGiveTheAnchors)
{
    // The tolerance of 0.05 dB allows a gain error of about 0.6 %.
    EXPECT_NEAR(trimAtDefaults<quorvane::LumiskaEngine>(0.35f, 0.85f, 0.95f), 2.94f, 0.05f);
    EXPECT_NEAR(trimAtDefaults<quorvane::TolvaEngine>(0.3f, 0.6f, 0.4f), 3.47f, 0.05f);
    EXPECT_NEAR(trimAtDefaults<quorvane::NiskEngine>(0.35f, 0.5f, 0.5f), 4.23f, 0.05f);
}
} // namespace
