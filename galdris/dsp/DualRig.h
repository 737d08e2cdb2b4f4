#pragma once

#include <cstdint>
#include <string>

namespace galdris
{
// The simulated second guitarist: makes the second player's signal from the user's dry
// mono signal, with the player's own timing, pitch, level, picking strength and pickup.
//
// In this form the second player plays exactly with the user and the values never drift;
// note detection, the delay-line heads and the random walks come with the full player.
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

    static constexpr std::uint32_t kDefaultSeed = 20260925u;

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

private:
    float sampleRate = 48000.0f;
};
} // namespace galdris
