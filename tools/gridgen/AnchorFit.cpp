/*
 * Shifts a finished stack in place so that its lookup at the default knobs gives the engine's
 * anchor. A Gaussian bump over the two slices around the default point is added in growing
 * amounts, and after each step the rounded stack is looked up again, so rounding and clamping are
 * part of what gets corrected. Exact-anchor engines then have the points under the lookup
 * overwritten.
 */
#include "AnchorFit.h"

#include <algorithm>
#include <cmath>

namespace quorvane::grid
{
namespace
{
// Width of the bump in lattice steps: wide enough to stay smooth, narrow enough to be local.
constexpr float kBumpSteps = 1.5f;

float roundTo(float value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return static_cast<float>(std::round(static_cast<double>(value) * scale) / scale);
}
} // namespace

float fitAnchor(const GridEngine& engine, std::vector<float>& stack)
{
    const Knobs d = engine.defaults;
    // The default point's place in the lattice: slices by c1, rows v = c2, columns u.
    const float u = engine.columnOfKnobs(d), v = d.c2;
    const int steps = engine.slices - 1;
    // The upper bound keeps lower + 1 inside the stack when c1 is 1. With 9 slices, c1 = 0.35
    // gives 2.8, so slices 2 and 3 are moved.
    const int lower = std::min(static_cast<int>(d.c1 * static_cast<float>(steps)), steps - 1);
    const float rowCentre = v * static_cast<float>(engine.side - 1);
    const float columnCentre = u * static_cast<float>(engine.side - 1);

    std::vector<float> bump(stack.size(), 0.0f);
    for (int slice = lower; slice <= lower + 1; ++slice)
        for (int row = 0; row < engine.side; ++row)
            for (int column = 0; column < engine.side; ++column)
            {
                // Slice 0 counts its first row as measured, but finishedSlice has copied that row
                // into the later slices; moving it here would make the copies differ.
                if (!isMeasured(engine, slice, row, column) || (row == 0 && engine.rateFreeFirstRow))
                    continue;
                const float dr = (static_cast<float>(row) - rowCentre) / kBumpSteps;
                const float dc = (static_cast<float>(column) - columnCentre) / kBumpSteps;
                bump[static_cast<size_t>((slice * engine.side + row) * engine.side + column)] =
                    std::exp(-0.5f * (dr * dr + dc * dc));
            }

    // How far the lookup rises per unit of bump. It is zero when no movable point lies under the
    // lookup; the loop is then skipped, which also avoids dividing by zero.
    const float bumpAtDefault = lookupStackDb(engine, bump.data(), d.c1, u, v);
    // Keeps the unrounded values, so that steps too small to survive rounding add up: at two
    // decimals, two steps of 0.003 dB move a point by 0.01, where rounding each alone would lose
    // both.
    std::vector<float> fine = stack;
    float reached = lookupStackDb(engine, stack.data(), d.c1, u, v);
    for (int iteration = 0; iteration < 50 && bumpAtDefault > 0.0f; ++iteration)
    {
        const float error = engine.anchorDb - reached;
        // Half a rounding step, 0.005 dB at two decimals, is close enough.
        if (std::fabs(error) < 0.5f * std::pow(10.0f, -static_cast<float>(engine.decimals)))
            break;
        const float amount = error / bumpAtDefault;
        for (size_t i = 0; i < stack.size(); ++i)
        {
            if (bump[i] == 0.0f)
                continue;
            fine[i] = std::clamp(fine[i] + amount * bump[i], engine.minDb, engine.maxDb);
            stack[i] = roundTo(fine[i], engine.decimals);
        }
        reached = lookupStackDb(engine, stack.data(), d.c1, u, v);
    }
    if (engine.exactAnchor)
    {
        // The bump has brought the points under the lookup near the anchor; setting each one
        // that carries weight there to it makes the lookup give the anchor exactly.
        const float sliceFraction = d.c1 * static_cast<float>(steps) - static_cast<float>(lower);
        const int row = std::min(static_cast<int>(rowCentre), engine.side - 2);
        const int column = std::min(static_cast<int>(columnCentre), engine.side - 2);
        // A neighbour without weight stays as it is. With 17 points per axis, c1 = c2 = 0.5 fall
        // on slice 8 and row 8 exactly and u = 0.3 on column 4.8, so just columns 4 and 5 are set.
        const bool nextSlice = sliceFraction > 0.0f;
        const bool nextRow = rowCentre - static_cast<float>(row) > 0.0f;
        const bool nextColumn = columnCentre - static_cast<float>(column) > 0.0f;
        for (int slice = lower; slice <= lower + (nextSlice ? 1 : 0); ++slice)
            for (int r = row; r <= row + (nextRow ? 1 : 0); ++r)
                for (int c = column; c <= column + (nextColumn ? 1 : 0); ++c)
                    stack[static_cast<size_t>((slice * engine.side + r) * engine.side + c)] = engine.anchorDb;
        reached = lookupStackDb(engine, stack.data(), d.c1, u, v);
    }
    return reached;
}
} // namespace quorvane::grid
