#pragma once

#include "galdris/dsp/ChainState.h"
#include "galdris/dsp/GaldrisEngine.h"
#include "tests/support/Noise.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace galdris_test
{
// Publishes a model in a group as the message thread does and frees what it retired.
inline void install(galdris::ChainState& chain, galdris::ModelGroup& group, std::unique_ptr<galdris::Model> model)
{
    galdris::GaldrisEngine::swapModel(chain, group, std::move(model), false);
}

inline std::vector<float> noiseSignal(size_t n, unsigned seed, float amplitude = 0.3f)
{
    return quorvane_test::uniformNoise(n, amplitude, seed);
}

// Runs a mono signal through the chain in calls of `block` samples; the amp's on-share of
// each sample lands in *ampShares when given.
inline std::vector<float> runChain(galdris::ChainState& chain, const std::vector<float>& in, int block,
                                   std::vector<float>* ampShares = nullptr)
{
    std::vector<float> out(in.size());
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(in.size() - at, static_cast<size_t>(block)));
        chain.process(in.data() + at, in.data() + at, out.data() + at, out.data() + at, n);
        if (ampShares != nullptr)
            ampShares->insert(ampShares->end(), chain.ampFadeBuf.begin(), chain.ampFadeBuf.begin() + n);
    }
    return out;
}
} // namespace galdris_test
