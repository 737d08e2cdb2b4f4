#pragma once

#include "galdris/dsp/KWeighting.h"

#include <array>

namespace galdris
{
// Keeps the second chain as loud as the first: a static gain from the chain measurement,
// a re-balancing ramp after a model change and, while a second amp is loaded, a slow
// adaptive match from the K-weighted loudness of 400 ms of playing, gated by the dry input.
//
// Audio thread only (prepare under the callback lock).
class LevelMatch
{
public:
    void prepare(double sampleRate);
    // After a reset (rearm false) the next sample adopts the static gain; after a model or
    // setting change (rearm true) the gain holds until the change's ramp or the next
    // measurement. The gain itself keeps its value.
    void restart(bool rearm) noexcept;
    // A new measurement was taken over: jump to its gain, or ramp to it over rampLen.
    void takeMeasurement(bool ramp) noexcept;
    // After a model change ended in this block: the chains' loudness changes (status 1 with
    // a change in dB, 0 none, -1 unmeasured) and the samples until the change is heard.
    void rebalance(bool secondTakesPart, int statusA, float dbA, int statusB, float dbB, int pending) noexcept;
    // One sample of the aligned first chain a, second chain b and dry d.
    float gain(float a, float b, float d, float staticGain) noexcept;
    // Restarts a match whose state is not finite, at the static gain; true when it did.
    bool guardNonFinite(float staticGain) noexcept;

    struct BlockSums
    {
        double a = 0.0, b = 0.0, dry = 0.0;
    };

    static constexpr int kHistory = 4;
    static constexpr float kMaxDb = 12.0f;
    static constexpr float kMaxStepDb = 0.15f;

    // K-weighting of the aligned first chain, second chain and dry signal.
    std::array<KWeighting, 3> lmFilters {};
    double blockSumA = 0.0, blockSumB = 0.0, blockSumDry = 0.0;
    std::array<BlockSums, kHistory> history {};
    int historyPos = 0;
    int historyFill = 0;
    int blockCount = 0;
    int blockLen = 4800;
    double avgA = 0.0, avgB = 0.0;
    double dryRef = 0.0;
    double weight = 0.0;
    float lmGain = 1.0f;
    float lmStep = 0.0f;
    float lmDb = 0.0f;
    float lmPublished = 1.0f;
    bool settling = true;
    bool newMeasurement = false;
    bool rearmed = false;
    bool rampToNew = false;
    int rampLen = 12000;
    int rampLeft = 0;
    float rampStep = 0.0f;
    int swapRampDelay = 0;
    int swapRampLeft = 0;
    float swapRampStep = 0.0f;
    int swapRampLen = 480; // the alignment cross-fade's 10 ms

private:
    void blockUpdate(float staticGain) noexcept;
    bool stateIsFinite() const noexcept;
    void restartAt(float staticGain) noexcept;
};
} // namespace galdris
