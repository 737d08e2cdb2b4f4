#pragma once

namespace galdris
{
// What the latency plan depends on, gathered by the processor on the message thread.
// Each chain's latency is its amp model's plus its cabinet model's: a cabinet at another
// rate than the host's runs behind a rate converter and delays the chain as much as a
// resampled capture does.
struct LatencyInputs
{
    double sampleRate = 48000.0;
    int ampLatency = 0;             // first chain's amp model, samples; 0 without one
    int cabinetLatency = 0;         // first chain's cabinet model
    int secondAmpLatency = 0;       // second chain's amp model (the second amp, or the copy of the first)
    int secondCabinetLatency = 0;   // second chain's cabinet model
    bool reportsLatency = false;    // a plug-in host compensates the latency we report
    bool secondAmpLoaded = false;
    bool monoOutput = false;
    int measuredLag = 0;            // samples the second chain trails the first (negative: leads)
    bool twoAmps = false;           // "Second" is "Two amps"
    bool ampOn = true;
    bool engaged = false;
};

// Whole numbers of samples.
struct LatencyPlan
{
    int firstChainDelay = 0;   // delay of the first chain's output before the chains are summed
    int secondChainDelay = 0;  // delay of the second chain's output
    int ampBypassDelay = 0;    // delay of the first chain's signal while its amp is off
    int boardDryDelay = 0;     // the dry-path delay the board applies to its own dry copy
    int latency = 0;           // reported to the host and shown on the face

    bool operator==(const LatencyPlan&) const = default;
};

// In a plug-in host the pedal keeps one constant latency whatever its switches say and
// delays its dry paths to match; standalone it delays no dry path and reports only what the
// engaged chain really delays. Pure.
LatencyPlan latencyPlan(const LatencyInputs& inputs);

// The furthest the second chain may trail the first and still be aligned, in samples: the
// plan's headroom plus the second chain's extra latency; 0 unless a second amp plays in
// stereo. The chain measurement searches no further. Pure.
int alignmentPair(const LatencyInputs& inputs);
} // namespace galdris
