#pragma once

#include "galdris/dsp/NoiseGate.h"
#include "galdris/models/ModelGroup.h"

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

// One amp capture and one cabinet in series on a mono signal, with input level, noise
// gate, output level and dry mix, and the audio side of the model hand-over: a new model
// runs silently for 100 ms while the loudness of the old and the new one is measured, then
// cross-fades in over 10 ms; the amp and the cabinet switch on and off with short fades.
//
// Audio thread, except prepare (under the callback lock) and the shared pointers of the
// model groups.
class ChainState
{
public:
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
    int gate = NoiseGate::kSoft;

    double sampleRate = 48000.0;
    int maxBlock = 4096;
    int fadeLen = 4800;
    int xfadeLen = 480;

    // Read by tests: the gate's state and the present switch fades.
    const NoiseGate& gateState() const noexcept { return noiseGate; }
    float ampShare() const noexcept { return ampFade; }
    float cabinetShare() const noexcept { return cabFade; }

private:
    // Takes `current` of a group over; true when a model was adopted at once.
    bool pickUp(ModelGroup& group, bool instant) noexcept;
    // Publishes a reservation of p in `reading` until `current` agrees; false after four
    // tries (with `reading` cleared). p follows `current`.
    static bool reserve(ModelGroup& group, Model*& p) noexcept;
    // The group plays the model it faded to, from now on.
    void finishFade(ModelGroup& group) noexcept;
    // The group's models over `work` into alt, with the warm-up and the cross-fade.
    void runGroup(ModelGroup& group, int m) noexcept;
    void ampStage(int m) noexcept;
    void cabStage(int m) noexcept;
    // An amp and a cabinet change that fade together as one pair.
    bool pairedChange() const noexcept;
    void runPair(int m) noexcept;
    void stepSwitch(bool on, float& fade, int& hold) const noexcept;
    void adoptSwitches() noexcept;
    void snapSmoothers() noexcept;
    float levelMatchTarget() const noexcept;
    float bypassSample(int i, int delay) const noexcept
    {
        return bypassRing[static_cast<size_t>((ringBlockStart - delay + i) & ringMask)];
    }

    // Longer than the largest delay plus the largest block, so a read never reaches
    // samples of the block being appended.
    std::vector<float> bypassRing;
    int ringMask = 0;
    int ringWrite = 0;
    int ringBlockStart = 0;

    bool cabState = true;
    float cabFade = 1.0f;
    int cabHold = 0;
    bool ampState = true;
    float ampFade = 1.0f;
    int ampHold = 0;

    OnePoleSmoother inputGain, outputGain, mixSmooth, levelMatch;
    NoiseGate noiseGate;

    std::vector<float> dry, work, alt, spare, cabOld, cabNew, detector;
};

// Level-match gain that brings a capture of stated loudness to -18 dB; 1 without one.
float captureLevelGain(const Model* model) noexcept;
} // namespace galdris
