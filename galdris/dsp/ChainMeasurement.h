#pragma once

#include <array>

namespace galdris
{
// Result of measuring the two chains against each other: how far the second trails the
// first, with which polarity and level they sum best, and how they correlate at each delay
// the second player may add. The default record neither shifts nor re-balances anything.
struct ChainMeasurement
{
    // Correlation at a further delay of 0, 0.5, 1.0 ... 40 ms.
    static constexpr int kCorrelationPoints = 81;
    using Correlation = std::array<float, kCorrelationPoints>;

    static constexpr Correlation fullCorrelationAtZero()
    {
        Correlation c {};
        c[0] = 1.0f;
        return c;
    }

    int delayA = 0;  // delay of the first chain, samples
    int delayB = 0;  // delay of the second chain, samples
    int lag = 0;     // samples by which the second chain trails the first (negative: leads)
    float polarity = 1.0f;
    float levelRatio = 1.0f;
    float score = 0.0f;
    bool fromPlaying = false;
    Correlation correlation = fullCorrelationAtZero();
    bool valid = false;
};
} // namespace galdris
