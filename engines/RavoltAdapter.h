#pragma once

#include "engines/GenericAdapter.h"
#include "engines/pedals/RavoltEngine.h"

namespace quorvane_engines
{
// The overdrive's adapter: its engine stores the clamped knobs and smooths and derives
// everything else from them once per sample frame, so the adapter only forwards.
using RavoltAdapter = GenericAdapter<quorvane::RavoltEngine>;
} // namespace quorvane_engines
