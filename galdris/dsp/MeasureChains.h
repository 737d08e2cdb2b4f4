#pragma once

#include "galdris/dsp/ChainMeasurement.h"
#include "galdris/dsp/ChainState.h"
#include "galdris/dsp/DualRig.h"
#include "galdris/dsp/GaldrisEngine.h"

#include <functional>
#include <string>
#include <vector>

namespace galdris
{
// Asked between blocks of work and between phases; true ends the measurement early with
// an invalid record. An empty function never stops.
using MeasureStop = std::function<bool()>;

// The last `seconds` of signal, or empty when the signal is not longer than that or fewer
// than one second's worth of its samples are above 0.003. Any thread.
std::vector<float> recentAudio(const std::vector<float>& signal, double seconds, double sampleRate);

// Measurement thread: prepares a private chain state for offline rendering and loads the
// chain's models into it; touches nothing of the live engine. Empty on success, else the
// reason (a cabinet that fails to load is left out and is no error).
std::string buildOfflineChain(const BlockSpec& spec, const GaldrisEngine::Params& params,
                              const DualRig::ChainPaths& paths, ChainState& chain, const MeasureStop& stop = {});

// Measurement thread: renders the signal (the test phrase when it is empty) through both
// chains and finds the lag (at most maxAlign), polarity and level at which they sum best,
// and their correlation at each further delay of the second chain.
ChainMeasurement measureChains(const DualRig::ChainPaths& first, const DualRig::ChainPaths& second,
                               const GaldrisEngine::Params& params, double sampleRate,
                               const std::vector<float>& signal, int maxAlign, const MeasureStop& stop = {});
} // namespace galdris
