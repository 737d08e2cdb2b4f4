#pragma once

#include "galdris/ModelGroup.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace galdris
{
// Sample rate and longest block a stage is prepared for.
struct BlockSpec
{
    double sampleRate = 48000.0;
    int maxBlock = 4096;
};

// A one-pole smoother: v += (target - v) x c, with c = 1 - exp(-1 / (rate x seconds)).
struct OnePoleSmoother
{
    float value = 0.0f;
    float coefficient = 1.0f;

    void setTime(double sampleRate, double seconds)
    {
        coefficient = 1.0f - std::exp(-1.0f / (static_cast<float>(sampleRate) * static_cast<float>(seconds)));
    }
    float step(float target) noexcept { return value += (target - value) * coefficient; }
};

// One amp capture and one cabinet in series on a mono signal, with input level, output
// level and dry mix, and the audio side of the model hand-over.
//
// This form adopts every model change and every switch at once; the silent warm-up with
// its loudness measurement, the cross-fades and the noise gate come with the full chain.
class ChainState
{
public:
    static constexpr int kBypassRingSize = 8192;
    static constexpr int kMaxBypassDelay = 8190;

    ChainState() = default;
    ChainState(const ChainState&) = delete;
    ChainState& operator=(const ChainState&) = delete;

    // Outside the audio callback: sizes every buffer and prepares the models in `current`.
    void prepare(const BlockSpec& spec);
    void reset();
    // The mono result goes to both outputs; pass the same buffer twice for one output.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    // Samples until the newest model of either group is heard.
    int pendingChangeSamples() const noexcept;
    // 1 with the summed loudness change of the last model change(s) in dB, -1 when it could
    // not be measured, 0 when there was none.
    int swapLoudnessChange(float* dB) noexcept;
    void guardNonFinite() noexcept;

    // Whether the chain holds an amp model (any thread; the message thread writes it).
    bool holdsAmp() const noexcept { return amp.current.load() != nullptr; }

    // Latency of the amp model; while the amp is off the signal is delayed by this much.
    std::atomic<int> ampBypassDelay { 0 };

    ModelGroup amp;
    ModelGroup cabinet;

    // Per-sample on-share of the amp in the last sub-block (the output stage reads it).
    std::vector<float> ampFadeBuf;

    bool running = false;
    float detectorScale = 1.0f;

    // Settings, written by the owner before each block.
    float input = 0.5f;
    float output = 0.5f;
    float mix = 1.0f;
    bool normalise = true;
    bool cabon = true;
    bool ampon = true;
    int gate = 1;

    double sampleRate = 48000.0;
    int maxBlock = 4096;
    int fadeLen = 4800;
    int xfadeLen = 480;

private:
    // Audio side of the hand-over: takes `current` over; true when a new model was adopted.
    bool pickUp(ModelGroup& group) noexcept;
    float levelMatchTarget() const noexcept;
    void runGroup(ModelGroup& group, int m) noexcept;

    std::vector<float> bypassRing;
    int ringWrite = 0;
    int ringBlockStart = 0;

    bool cabState = true;
    float cabFade = 1.0f;
    bool ampState = true;
    float ampFade = 1.0f;

    OnePoleSmoother inputGain, outputGain, mixSmooth, levelMatch;

    std::vector<float> dry, work, alt, detector;
};

// Level-match gain that brings a capture of stated loudness to -18 dB; 1 without one.
float captureLevelGain(const Model* model) noexcept;
} // namespace galdris
