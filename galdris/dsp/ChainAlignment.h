#pragma once

#include "galdris/dsp/ChainMeasurement.h"

#include <algorithm>

namespace galdris
{
// The part of a chain measurement the engine plays with: the two chains' delays, the
// polarity and static level of the second chain, and the correlation table.
struct ChainAlignment
{
    static constexpr int kMaxDelay = 4095; // the alignment rings hold 4096 samples

    static ChainAlignment from(const ChainMeasurement& m)
    {
        ChainAlignment a;
        a.delayA = std::clamp(m.delayA, 0, kMaxDelay);
        a.delayB = std::clamp(m.delayB, 0, kMaxDelay);
        a.chainGain = m.polarity;
        a.levelGain = m.levelRatio;
        a.correlation = m.correlation;
        return a;
    }

    bool operator==(const ChainAlignment&) const = default;

    int delayA = 0;
    int delayB = 0;
    float chainGain = 1.0f;  // +1 or -1
    float levelGain = 1.0f;  // static level-match gain of the second chain
    ChainMeasurement::Correlation correlation = ChainMeasurement::fullCorrelationAtZero();
};
} // namespace galdris
