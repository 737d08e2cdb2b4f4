#pragma once

#include "galdris/dsp/ChainAlignment.h"
#include "galdris/dsp/ChainMeasurement.h"
#include "galdris/dsp/ChainState.h"
#include "galdris/dsp/DualRig.h"
#include "galdris/dsp/LevelMatch.h"
#include "galdris/dsp/PickupFilter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace galdris
{
// The amp-capture pedal's signal chain: mono mix of the input, the first amp and cabinet,
// optionally a second amp or a simulated second guitarist, alignment of the two chains,
// stereo placement, dry mix, output level and a safety limiter; it also keeps the last
// eight seconds of input for the chain measurement.
//
// process runs on the audio thread under the processor's callback lock; prepare, reset and
// applyParams run under the same lock on the message thread (or on the measurement thread
// for its own private engine).
class GaldrisEngine
{
public:
    // The pedal's parameters as one record, filled every block.
    struct Params
    {
        float input = 0.5f;
        float output = 0.5f;
        float mix = 1.0f;
        bool normalise = true;
        bool cabon = true;
        bool ampon = true;
        int gate = 1;
        bool twoPlayers = false;
        bool twoAmps = false;
        float spread = 0.7f;
        float time = 8.0f;
        float feel = 4.0f;
        float tune = 5.0f;
        float attack = 1.2f;
        float autoAmount = 0.0f;
        float hand = 0.0f;
        float pickup = 0.0f;
        float levelb = 0.0f;
        bool amponb = true;
        bool cabonb = true;

        bool operator==(const Params&) const = default;
    };

    // Models taken out of a chain that the audio thread no longer uses. Its owner deletes
    // it on the message thread, outside the callback lock; that deletes the models.
    class RetiredModels : public Model
    {
    public:
        RetiredModels() = default;
        ~RetiredModels() override
        {
            for (auto* model : models)
                delete model;
        }
        RetiredModels(const RetiredModels&) = delete;
        RetiredModels& operator=(const RetiredModels&) = delete;

        void prepare(double, int) override {}
        void process(const float*, float*, int) override {}
        std::int32_t latencySamples() const override { return 0; }
        const ModelInfo& info() const override { return noInfo; }
        bool renderOffline(const float*, float*, int) override { return false; }
        void setLoudness(double) override {}

        std::vector<Model*> models; // owning

    private:
        ModelInfo noInfo;
    };

    static constexpr int kRingSize = 4096;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kMaxDryAlignDelay = 2048;
    static constexpr double kCaptureSeconds = 8.0;

    GaldrisEngine();
    GaldrisEngine(const GaldrisEngine&) = delete;
    GaldrisEngine& operator=(const GaldrisEngine&) = delete;

    void prepare(const BlockSpec& spec);
    void reset();
    // Pushes params into the three chain states.
    void applyParams();
    // One block; input and output may be the same buffers.
    void process(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    // Message thread (or the measurement's thread for its own engine), under the callback
    // lock while audio may run: publishes the model (null removes the group's model) and
    // hands back the models of the chain that no published pointer holds any more; null
    // when there are none. Prepares the model first unless skipPrepare.
    static std::unique_ptr<RetiredModels> swapModel(ChainState& chain, ModelGroup& group,
                                                    std::unique_ptr<Model> model, bool skipPrepare);
    // Under the callback lock, with prepared models: the amp or cabinet of the first chain,
    // or of the second chain (model) and the third (secondModel, its retired models into
    // *retiredThird, deleted at once when that is null). Restarts the level match; a new
    // first amp snaps the mix and output smoothers.
    std::unique_ptr<RetiredModels> setModels(bool secondChain, bool ampGroup, std::unique_ptr<Model> model,
                                             std::unique_ptr<Model> secondModel,
                                             std::unique_ptr<RetiredModels>* retiredThird);

    void restartLevelMatch(bool rearm) noexcept;
    // One sample of the second chain's adaptive level match.
    float levelGain(float a, float b, float d) noexcept;

    // The captured dry audio, oldest sample first; empty when less than three seconds' worth
    // of it is above 0.003. Sizes, copies and counts in one go: under the callback lock use
    // copyCapture and keepIfPlayed instead, so the audio thread waits only for the copy.
    std::vector<float> capturedAudio() const;
    // Message thread, under the callback lock: copies the ring, oldest sample first, into out,
    // which the caller sized to captureRing() beforehand; allocates nothing.
    void copyCapture(std::vector<float>& out) const noexcept;
    // After the lock: empties a copied capture that holds too little playing.
    void keepIfPlayed(std::vector<float>& captured) const;

    // The spin flag around pendingMeasurement and measureGeneration. The message thread
    // spins; the audio thread only tries once per block.
    void lockPending() noexcept;
    void unlockPending() noexcept;

    double getSampleRate() const { return sampleRate; }
    int getMaxBlock() const { return maxBlock; }
    bool isPrepared() const { return ! dryMono.empty() && ! capture.empty(); }

    // The dry mono input of the last 8 s, a ring written by the audio thread.
    const std::vector<float>& captureRing() const { return capture; }

    // Chains: first plays slots 0 and 1, second the second chain (slots 2 and 3, or copies
    // of 0 and 1), third the second player's hand reference.
    ChainState first, second, third;
    DualRig rig;
    Params params;

    std::atomic<bool> secondAmpLoaded { false };
    std::atomic<bool> monoOutput { false };
    std::atomic<int> dryAlignDelay { 0 };
    std::atomic<bool> dryAlignFixed { false };

    std::atomic<int> pendingLock { 0 };
    ChainMeasurement pendingMeasurement;  // under pendingLock
    std::int64_t measureGeneration = 0;   // under pendingLock; bumped when a measurement is stored

    std::atomic<std::int64_t> capturePublished { 0 };

    // Cleared by the owner after a pause, so the next block adopts everything at once.
    bool handRefOn = false;
    bool processedOnce = false;

    // Read by tests and the owner's guards.
    const ChainAlignment& currentAlignment() const { return alignment; }

    // The smoothed values the end-of-block guard repairs.
    struct Smoothers
    {
        OnePoleSmoother mix, output, spread, levelB, dualBlend, playersBlend, warmIn, handGain, handComp;
    };
    Smoothers smoothers;
    double limiterGain = 1.0;
    // The second chain's level match; the end-of-block guard repairs it.
    LevelMatch levelMatch;
    // The level-match gain the last output sample used.
    float lastLevelMatchGain() const noexcept { return lastLevelGain; }

private:
    bool takeOverAlignment(int n, int pending, bool swapEndsInBlock) noexcept;
    void rebalanceAfterSwap(bool secondCounts) noexcept;
    void oneChainPath(float* outL, float* outR, int offset, int m, float playersTarget, float spreadTarget,
                      float levelBTarget, float mixTarget, float outputTarget) noexcept;
    void twoChainPath(float* outL, float* outR, int offset, int m, bool dual, float dualTarget,
                      float playersTarget, float spreadTarget, float levelBTarget, float mixTarget,
                      float outputTarget) noexcept;
    // The dry sample aligned with the first chain's amp, read dA samples back.
    float alignedDry(int i, int dA, int dryDelay, bool fixed) const noexcept;
    // Cosines and sines of the two chains' pan angles, for the last dual blend and spread.
    struct Pan
    {
        float blend = std::numeric_limits<float>::quiet_NaN();
        float spread = std::numeric_limits<float>::quiet_NaN();
        float cA = 0.0f, sA = 0.0f, cB = 0.0f, sB = 0.0f, cosDelta = 0.0f;
    };
    const Pan& panFor(float blend, float spread) noexcept;
    // The cross-fade weight of the new alignment for this sample; steps the cross-fade.
    float alignmentFadeStep() noexcept;
    void limit(float& left, float& right) noexcept;
    void guardNonFinite() noexcept;
    void resetSmoothers() noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 4096;

    std::vector<float> dryMono, outA, outB, playerSignal, playersBlendBuf, refIn, refOut;
    alignas(32) std::array<float, kRingSize> ringA {};
    alignas(32) std::array<float, kRingSize> ringB {};
    alignas(32) std::array<float, kRingSize> ringDry {};
    int ringPos = 0;

    PickupFilter pickupFilter;
    bool warmInStarted = false;

    // The hand reference: the third chain plays the second player without the hand gain,
    // and the second chain's output is brought back to its loudness.
    struct HandReference
    {
        KWeighting weightB, weightC;  // of outB and refOut
        double powerB = 0.0, powerC = 0.0;
        double attack = 0.0, release = 0.0;
        int warmCount = 0;
        int warmLength = 4800;
        bool compensating = false;

        void clear() noexcept;
        bool finiteState() const noexcept;
    };
    HandReference handRef;
    // The hand gain and the reference ahead of the second chain; fills playerSignal, refIn
    // and playersBlendBuf and sets the second chain's detector scale.
    void handPath(int m, float playersHeld) noexcept;
    void handCompensation(int m) noexcept;
    Pan pan;

    std::vector<float> capture;
    std::int64_t captureWrite = 0;

    std::int64_t appliedGeneration = 0;
    double limiterRelease = 9.6 / 48000.0;

    ChainAlignment alignment;
    ChainAlignment previousAlignment;
    int alignXfadeLen = 480;
    int alignXfade = 0;
    int alignXfadeDelay = 0;
    float lastLevelGain = 1.0f;
    bool adaptiveOld = false;
    bool fullyPending = false;

    // Correlation of the two chains at the second player's time, and at zero delay, for
    // the current and the previous alignment.
    float rhoTime = 1.0f, rhoZero = 1.0f, previousRhoTime = 1.0f, previousRhoZero = 1.0f;
};
} // namespace galdris
