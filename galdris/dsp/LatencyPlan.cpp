/*
 * Turns the chains' model latencies and the measured lag into delays. alignmentPair bounds how far
 * the second chain may trail; latencyPlan delays the first chain by a shift and gives the second
 * what remains of it after the lag it already has.
 */
#include "galdris/dsp/LatencyPlan.h"

#include <algorithm>
#include <cmath>

namespace galdris
{
int alignmentPair(const LatencyInputs& in)
{
    const int chainA = in.ampLatency + in.cabinetLatency;
    const int chainB = in.secondAmpLatency + in.secondCabinetLatency;
    const bool dual = in.secondAmpLoaded && ! in.monoOutput;
    // 1.12 ms of headroom lets the second chain be pulled earlier than the first.
    return dual ? static_cast<int>(std::ceil(in.sampleRate * 0.00112)) + std::max(0, chainB - chainA) : 0;
}

LatencyPlan latencyPlan(const LatencyInputs& in)
{
    const int chainA = in.ampLatency + in.cabinetLatency;
    const bool dual = in.secondAmpLoaded && ! in.monoOutput;
    const int pair = alignmentPair(in);
    // For a stereo pair of equal chains at 48 kHz, pair is 54 (53.76 rounded up). With reported
    // latency, lag 20 delays the first chain by 54 and the second by 34; lag -5 makes it 54 and
    // 59.
    const int aligned = std::min(pair, in.measuredLag);

    int shift = 0;
    if (in.reportsLatency)
        shift = pair;
    else if (dual && in.twoAmps && aligned > 0)
        shift = aligned;

    LatencyPlan plan;
    plan.firstChainDelay = shift;
    plan.secondChainDelay = std::max(0, shift - aligned);
    plan.ampBypassDelay = in.reportsLatency ? in.ampLatency : 0;
    plan.boardDryDelay = in.reportsLatency ? chainA + shift : 0;
    if (in.reportsLatency)
        plan.latency = chainA + shift;
    else if (in.engaged)
        plan.latency = shift + in.cabinetLatency + (in.ampOn ? in.ampLatency : 0);
    return plan;
}
} // namespace galdris
