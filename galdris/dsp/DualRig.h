#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace galdris
{
// The simulated second guitarist: makes the second player's signal from the user's dry
// mono signal. Every detected note gets its own delay (pink noise around "Time" with
// spread "Feel"), a pitch deviation played by the read speed of a delay line ("Tune") and
// a level ("Attack"); with "Auto" the player values drift slowly by themselves. The same
// seed gives the same player.
//
// Audio thread, except prepare (under the engine's callback lock) and the settings, which
// the block processing copies in before every block.
class DualRig
{
public:
    // One chain as the chain measurement rebuilds it.
    struct ChainPaths
    {
        std::string ampPath;   // full path of the amp capture (UTF-8)
        std::string cabPath;   // full path of the cabinet; empty for none
        bool ampOff = false;   // the chain is built without the amp model
        int latency = 0;       // samples the rendered output is delayed before analysis
    };

    // The player values of one moment.
    struct Drift
    {
        float time, feel, tune, attack, autoAmount, hand, pickup;
    };

    // One slow random movement between -1 and 1, smoothstepped over `len` samples.
    struct DriftWalk
    {
        float from = 0.0f, to = 0.0f;
        int pos = 0, len = 1;
        float minSeconds = 2.0f, maxSeconds = 6.0f;

        float value() const noexcept;
    };

    // A delay-line reader; `delay` is negative, in samples behind the write position.
    struct ReadHead
    {
        float delay = -384.0f;
        float rate = 1.0f;
        float target = 1.0f;
        float gain = 1.0f;
    };

    static constexpr std::uint32_t kDefaultSeed = 20260925u;
    static constexpr int kMinRingSize = 16384;
    static constexpr int kHistorySize = 512;

    DualRig();

    // Sizes the ring for the rate (allocates); restarts the Gaussian numbers and the pink rows.
    void prepare(double sampleRate);
    void reset();
    Drift drift() const noexcept;
    // One sample of the second player's signal.
    float process(float x) noexcept;
    // handValue and pickupValue from the drift, clamped to -12..12 dB and -1..1.
    void updateHandPickup() noexcept;
    // The time value of a block of n samples, for the engine's correlation lookup.
    void updateEffectiveTime(int n) noexcept;
    void guardNonFinite() noexcept;

    // Instance seed: two processors with different seeds drift differently.
    std::uint32_t seed = kDefaultSeed;

    // Settings, copied from the engine's parameters before every block.
    float time = 8.0f;
    float feel = 4.0f;
    float tune = 5.0f;
    float attack = 1.2f;
    float autoAmount = 0.0f;
    float hand = 0.0f;
    float pickup = 0.0f;

    float handValue = 0.0f;
    float pickupValue = 0.0f;
    float effectiveTime = 8.0f;

    // Test seams.
    ReadHead& headForTesting(int index) noexcept { return heads[static_cast<size_t>(index & 1)]; }
    int currentHead() const noexcept { return current; }
    std::uint32_t notesSinceReset() const noexcept { return noteCount; }
    std::int64_t writePosition() const noexcept { return writePos; }
    void setWritePositionForTesting(std::int64_t position) noexcept { writePos = position; }
    float& fastEnvForTesting() noexcept { return fastEnv; }
    int ringSize() const noexcept { return static_cast<int>(ring.size()); }

private:
    static std::uint32_t step(std::uint32_t x) noexcept;
    static float uniform(std::uint32_t x) noexcept;
    float gaussian() noexcept;
    void renew(DriftWalk& walk, std::uint32_t& stream) noexcept;
    void advanceWalks() noexcept;
    void startNote() noexcept;
    float read(ReadHead& head, float weight) noexcept;
    void clearDetector() noexcept;

    std::array<DriftWalk, 7> walks {};
    std::uint32_t streamA = 0, streamB = 0;
    float smoothedTime = 8.0f;
    bool timeSmoothing = false;

    float sampleRate = 48000.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float onsetFloor = 0.0f;
    float rateCoef = 0.0f;

    // The detector's 2000 Hz high-pass, transposed direct form II.
    float hb0 = 1.0f, hb1 = 0.0f, hb2 = 0.0f, ha1 = 0.0f, ha2 = 0.0f, hz1 = 0.0f, hz2 = 0.0f;
    float fastEnv = 0.0f, slowEnv = 0.0f;
    int retrigger = 0;

    std::array<ReadHead, 2> heads {};
    int current = 0;
    int xfadeLeft = 0, xfadeLen = 1;

    std::uint32_t gaussState = 1195979911u;
    std::uint32_t noteCount = 0;
    std::array<float, 8> pinkRows {};
    std::array<float, kHistorySize> levelHistory {};

    std::int64_t writePos = 0;
    std::vector<float> ring;
    std::int64_t ringMask = kMinRingSize - 1;
};
} // namespace galdris
