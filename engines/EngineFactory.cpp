/*
 * Builds the adapter that matches a pedal's integer kind and runs an adapter in on silence. The
 * caller of makeEngineAdapter owns the result, which is null for a kind outside 0 to 7, so it has
 * to be checked before primeEngine takes it by reference. primeEngine sets the controls but does
 * not call prepare.
 */
#include "engines/EngineAdapter.h"
#include "engines/GenericAdapter.h"
#include "engines/pedals/DorneEngine.h"
#include "engines/pedals/FremolaEngine.h"
#include "engines/pedals/LumiskaEngine.h"
#include "engines/pedals/NiskEngine.h"
#include "engines/pedals/QuenEngine.h"
#include "engines/pedals/SelmEngine.h"
#include "engines/pedals/TolvaEngine.h"
#include "engines/RavoltAdapter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane_engines
{
std::unique_ptr<EngineAdapter> makeEngineAdapter(int kind)
{
    // One line per pedal kind, in the pedal table's order.
    switch (kind)
    {
        case 0: return std::make_unique<RavoltAdapter>();
        case 1: return std::make_unique<GenericAdapter<quorvane::DorneEngine>>();
        case 2: return std::make_unique<GenericAdapter<quorvane::LumiskaEngine>>();
        case 3: return std::make_unique<GenericAdapter<quorvane::TolvaEngine>>();
        case 4: return std::make_unique<GenericAdapter<quorvane::NiskEngine>>();
        case 5: return std::make_unique<GenericAdapter<quorvane::FremolaEngine>>();
        case 6: return std::make_unique<GenericAdapter<quorvane::QuenEngine>>();
        case 7: return std::make_unique<GenericAdapter<quorvane::SelmEngine>>();
        default: return nullptr;
    }
}

void primeEngine(EngineAdapter& adapter, double sampleRate, int blockSize, float c1, float c2,
                 float c3)
{
    // Controls go in before the silence, so engines that smooth them spend the run gliding toward
    // these targets.
    adapter.setControls(c1, c2, c3);
    // A quarter of a second in frames, rounded up: 48000 Hz gives 12000, which blocks of 512 cover
    // as 23 full chunks and one of 224.
    const auto count = static_cast<long long>(std::ceil(std::max(sampleRate, 1.0) * 0.25));
    const int chunk = std::max(blockSize, 1);
    // One zero buffer serves as both inputs.
    std::vector<float> input(static_cast<size_t>(chunk)), outL(input.size()), outR(input.size());
    for (long long done = 0; done < count;)
    {
        const int n = static_cast<int>(std::min<long long>(chunk, count - done));
        adapter.process(input.data(), input.data(), outL.data(), outR.data(), n);
        done += n;
    }
}
} // namespace quorvane_engines
