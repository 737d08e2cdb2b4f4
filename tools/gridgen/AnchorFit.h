#pragma once

#include "tools/gridmeasure/GridMeasure.h"

#include <vector>

namespace quorvane::grid
{
// Raises or lowers the two slices on either side of the default knobs with one smooth bump
// centred on the default point, until the stack's lookup there gives the engine's anchor.
// Only measured points move (never the dry column, a pinned row or the verbatim slice), and
// every value stays within the range and on the rounding step. An exact-anchor engine then
// has the points under the lookup set to the anchor. Returns the final lookup.
float fitAnchor(const GridEngine& engine, std::vector<float>& stack);
} // namespace quorvane::grid
