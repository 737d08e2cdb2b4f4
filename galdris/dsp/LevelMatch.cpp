/*
 * Computes, sample by sample, the gain that brings the second chain to the loudness of the first.
 * gain() sums the K-weighted power of both chains and the dry signal and hands each full block to
 * blockUpdate, which sets the step by which the gain glides over the next block. restart puts the
 * match into settling, where playing does not steer the gain, and adopting a measurement ends
 * that. takeMeasurement and rebalance take effect only while settling, so restart has to come
 * first.
 */
#include "galdris/dsp/LevelMatch.h"

#include "galdris/dsp/GainMath.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
namespace
{
// Gains below 1e-6 have no meaningful level in dB.
float toDb(float gain) { return static_cast<float>(20.0 * std::log10(std::max(static_cast<double>(gain), 1e-6))); }
float fromDb(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0)); }
} // namespace

void LevelMatch::prepare(double sampleRate)
{
    blockLen = std::max(1, nearest(0.1 * sampleRate));
    rampLen = std::max(1, nearest(0.25 * sampleRate));
    swapRampLen = std::max(1, nearest(0.01 * sampleRate));
    for (auto& filter : lmFilters)
        filter.prepare(sampleRate);
    restart(false);
}

void LevelMatch::restart(bool rearm) noexcept
{
    rearmed = rearm;
    settling = true;
    swapRampDelay = swapRampLeft = 0;
    newMeasurement = ! rearm;
    rampLeft = 0;
    dryRef = avgA = avgB = weight = 0.0;
    historyPos = historyFill = blockCount = 0;
    blockSumA = blockSumB = blockSumDry = 0.0;
    history.fill({});
    for (auto& filter : lmFilters)
        filter.clear();
}

void LevelMatch::takeMeasurement(bool ramp) noexcept
{
    newMeasurement = true;
    rampToNew = ramp;
}

// Needs a rearmed, still settling match, no unmeasured side and at least one real change;
// otherwise nothing is altered. If the first chain gets 3 dB louder at a gain of 1, the target is
// +3 dB or about 1.413, reached at 48 kHz in 480 steps of about 0.00086 once the pending samples
// have passed.
void LevelMatch::rebalance(bool secondTakesPart, int statusA, float dbA, int statusB, float dbB, int pending) noexcept
{
    if (! secondTakesPart || ! settling || ! rearmed || statusA == -1 || statusB == -1 || (statusA != 1 && statusB != 1))
        return;
    const float changeA = statusA == 1 ? dbA : 0.0f;
    const float changeB = statusB == 1 ? dbB : 0.0f;
    const float target = std::clamp(toDb(lmGain) + changeA - changeB, -kMaxDb, kMaxDb);
    swapRampDelay = std::max(0, pending);
    swapRampLeft = swapRampLen;
    swapRampStep = (fromDb(target) - lmGain) / static_cast<float>(swapRampLeft);
}

float LevelMatch::gain(float a, float b, float d, float staticGain) noexcept
{
    blockSumA += lmFilters[0].power(a);
    blockSumB += lmFilters[1].power(b);
    blockSumDry += lmFilters[2].power(d);

    if (newMeasurement && settling)
    {
        settling = newMeasurement = rearmed = false;
        swapRampDelay = swapRampLeft = 0;
        if (rampToNew)
        {
            rampLeft = rampLen;
            rampStep = (staticGain - lmGain) / static_cast<float>(rampLen);
        }
        else
            lmGain = staticGain;
        lmStep = 0.0f;
        lmDb = toDb(staticGain);
    }

    if (++blockCount >= blockLen)
        blockUpdate(staticGain);

    // When blockUpdate has just restarted a broken match, settling is set and rearmed is clear, so
    // this same sample already takes the static gain.
    if (! settling)
    {
        if (rampLeft < 1)
            lmGain += lmStep;
        else
        {
            lmGain += rampStep;
            if (--rampLeft == 0)
            {
                // Lands on the exact value, without the rounding gathered over the ramp, and drops
                // the glide step that blockUpdate may have computed while the ramp was running.
                lmGain = staticGain;
                lmStep = 0.0f;
            }
        }
    }
    else if (! rearmed)
        lmGain = staticGain;
    else if (swapRampDelay > 0)
        --swapRampDelay;
    else if (swapRampLeft > 0)
    {
        --swapRampLeft;
        lmGain += swapRampStep;
    }

    lmPublished = lmGain;
    return lmGain;
}

void LevelMatch::blockUpdate(float staticGain) noexcept
{
    history[static_cast<size_t>(historyPos)] = { blockSumA, blockSumB, blockSumDry };
    historyPos = (historyPos + 1) % kHistory;
    historyFill = std::min(kHistory, historyFill + 1);
    blockSumA = blockSumB = blockSumDry = 0.0;
    blockCount = 0;
    // Blocks are gathered even while settling, but the gain is steered only from four full blocks,
    // 400 ms; after that the window slides on by one block at a time.
    if (settling || historyFill < kHistory)
        return;

    BlockSums mean;
    for (const auto& entry : history)
    {
        mean.a += entry.a;
        mean.b += entry.b;
        mean.dry += entry.dry;
    }
    const double samples = static_cast<double>(kHistory) * blockLen;
    mean.a /= samples;
    mean.b /= samples;
    mean.dry /= samples;
    if (! std::isfinite(mean.a + mean.b + mean.dry))
    {
        // Repaired here rather than at the block's end, so no sample plays a broken gain.
        restartAt(staticGain);
        return;
    }

    if (mean.dry > 1e-6)
    {
        // The reference rises fast and falls slowly; a block more than 10 dB below it is
        // not playing and does not count.
        if (dryRef <= 0.0)
            dryRef = mean.dry;
        else
            dryRef += (mean.dry - dryRef) * (mean.dry > dryRef ? 0.1 : 0.005);
        if (mean.dry > 0.1 * dryRef)
        {
            if (weight == 0.0)
            {
                avgA = mean.a;
                avgB = mean.b;
            }
            else
            {
                avgA += (mean.a - avgA) * 0.05;
                avgB += (mean.b - avgB) * 0.05;
            }
            weight += 0.1;
        }
    }

    const float base = toDb(staticGain);
    float target = base;
    // The measured ratio gains 5 % of the say per counted block, so it has all of it after about
    // 20 blocks, 2 s of playing. With a static gain of 0 dB, a ratio of +4 dB and weight 1, the
    // target is +2 dB.
    if (weight > 0.0 && avgA > 1e-20 && avgB > 1e-20)
        target = base + (static_cast<float>(10.0 * std::log10(avgA / avgB)) - base)
                            * static_cast<float>(std::min(1.0, 0.5 * weight));
    target = std::clamp(target, -kMaxDb, kMaxDb);
    // At most 0.15 dB per 100 ms block, so 1.5 dB per second.
    lmDb += std::clamp(target - lmDb, -kMaxStepDb, kMaxStepDb);
    // At the static gain's own level the glide ends on that gain exactly, not on its
    // round trip through dB.
    const float targetGain = lmDb == base ? staticGain : fromDb(lmDb);
    lmStep = (targetGain - lmGain) / static_cast<float>(blockLen);
}

bool LevelMatch::stateIsFinite() const noexcept
{
    // One NaN or infinity in any term makes the whole sum non-finite, so a single test covers them
    // all.
    double sum = blockSumA + blockSumB + blockSumDry + avgA + avgB + dryRef + weight;
    for (const auto& filter : lmFilters)
        sum += filter.memorySum();
    for (const auto& entry : history)
        sum += entry.a + entry.b + entry.dry;
    sum += static_cast<double>(lmGain) + lmStep + lmDb + lmPublished + rampStep + swapRampStep;
    return std::isfinite(sum);
}

void LevelMatch::restartAt(float staticGain) noexcept
{
    restart(false);
    // restart keeps the gain, so a broken one has to be overwritten here, with 1 when the static
    // gain is itself not finite.
    const float g = std::isfinite(staticGain) ? staticGain : 1.0f;
    lmGain = lmPublished = g;
    lmStep = rampStep = swapRampStep = 0.0f;
    lmDb = toDb(g);
}

bool LevelMatch::guardNonFinite(float staticGain) noexcept
{
    if (stateIsFinite())
        return false;
    restartAt(staticGain);
    return true;
}
} // namespace galdris
