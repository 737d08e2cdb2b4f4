/*
 * Checks the noise gate by feeding it a detector signal and reading the gain it applies to a
 * separate audio buffer. Since that buffer is filled with ones, the output is the gain itself. The
 * tests build level steps with level and joined, and follow the gate through opening, hold and
 * closing. They also read its state fields directly, to show that changing the mode keeps the
 * running state while a reset of the levels restores an open gate.
 */
#include "galdris/dsp/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using galdris::NoiseGate;

constexpr double kRate = 48000.0;

// The gain the gate applies on each sample of a detector signal.
std::vector<float> gains(NoiseGate& gate, const std::vector<float>& detector)
{
    std::vector<float> out(detector.size(), 1.0f);
    gate.apply(detector.data(), out.data(), static_cast<int>(out.size()));
    return out;
}

std::vector<float> level(float amplitude, double seconds)
{
    return std::vector<float>(static_cast<size_t>(seconds * kRate), amplitude);
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(NoiseGate, OffPassesTheSignalBitExactly)
{
    NoiseGate gate;
    gate.reset(NoiseGate::kOff, kRate);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> dist(-1e-3f, 1e-3f);
    std::vector<float> signal(4800);
    for (auto& x : signal)
        x = dist(random);
    const auto original = signal;
    // A silent detector would close a working gate, so unchanged audio shows that the off mode
    // ignores it.
    const std::vector<float> silence(signal.size(), 0.0f);
    gate.apply(silence.data(), signal.data(), static_cast<int>(signal.size()));
    // Comparing bytes is stricter than comparing values: 0 and -0 would count as different.
    EXPECT_EQ(std::memcmp(signal.data(), original.data(), signal.size() * sizeof(float)), 0);
    EXPECT_EQ(gate.gateGain, 1.0f);
}

TEST(NoiseGate, HoldsTheGainFromTheLastOpenSampleThenFallsWithTheCloseCoefficient)
{
    struct Case
    {
        int mode;
        int holdSamples;
        double closeSeconds;
    };
    // The holds are 200 ms and 40 ms: 48000 x 0.2 = 9600 and 48000 x 0.04 = 1920.
    for (const Case c : { Case { NoiseGate::kSoft, 9600, 0.250 }, Case { NoiseGate::kTight, 1920, 0.040 } })
    {
        NoiseGate gate;
        gate.reset(c.mode, kRate);
        ASSERT_EQ(gate.holdLen, c.holdSamples);

        // One sample at a time, so the last sample that opened the gate (and restarted the
        // hold) can be found.
        const auto detector = joined(level(0.5f, 0.5), level(0.0f, 2.0));
        std::vector<float> gain(detector.size());
        size_t lastOpen = 0;
        for (size_t i = 0; i < detector.size(); ++i)
        {
            float s = 1.0f;
            gate.apply(&detector[i], &s, 1);
            gain[i] = s;
            // A full hold counter means the gate was opened or kept open on this very sample;
            // afterwards it counts down, so the last match marks where the hold begins.
            if (gate.holdLeft == gate.holdLen)
                lastOpen = i;
        }
        ASSERT_GT(lastOpen, level(0.5f, 0.5).size()) << "the level decays past the end of the tone";
        // Leaves room for the hold and the 300 closing samples read below, so no index runs past
        // the end.
        ASSERT_LT(lastOpen + static_cast<size_t>(c.holdSamples) + 400, gain.size());

        // The bound is inclusive: the gain stays the same for holdSamples further samples after
        // the last open one, and the next is the first to drop.
        for (size_t i = lastOpen; i <= lastOpen + static_cast<size_t>(c.holdSamples); ++i)
            ASSERT_EQ(gain[i], gain[lastOpen]) << c.mode << " " << i - lastOpen;
        const size_t fall = lastOpen + static_cast<size_t>(c.holdSamples) + 1;
        EXPECT_LT(gain[fall], gain[fall - 1]) << c.mode;

        const double close = std::exp(-1.0 / (kRate * c.closeSeconds));
        // Comparing neighbouring gains tests the rate of closing without knowing the gain at which
        // it began. The factor is about 0.999917 for the soft mode and 0.99948 for the tight one,
        // so a tolerance of 2e-5 still tells them from no change.
        for (size_t i = fall + 1; i < fall + 300; ++i)
            ASSERT_NEAR(gain[i] / gain[i - 1], close, 2e-5) << c.mode << " " << i - fall;
        EXPECT_FALSE(gate.gateOpen);
    }
}

TEST(NoiseGate, ThresholdFollowsTheDecayingPeakInsideItsWindow)
{
    struct Case
    {
        int mode;
        float burst;   // loud playing first (0: none)
        float quiet;   // then a steady quiet level for three seconds
        float threshold;
        bool open;
    };
    // Without the window the loud peak would shut the quiet notes out, and a very quiet
    // level would open the gate on itself.
    const Case cases[] = {
        { NoiseGate::kSoft, 10.0f, 0.005f, 0.0028f, true },
        { NoiseGate::kSoft, 0.0f, 0.0003f, 0.0007f, false },
        { NoiseGate::kTight, 10.0f, 0.01f, 0.006f, true },
        { NoiseGate::kTight, 0.0f, 0.0004f, 0.0014f, false },
        { NoiseGate::kSoft, 0.5f, 0.002f, 0.5f * 0.003981f, true },
    };
    for (const auto& c : cases)
    {
        NoiseGate gate;
        gate.reset(c.mode, kRate);
        // A burst of 0 puts 0.2 s of silence in front, so the quiet level is the loudest thing the
        // gate has met.
        auto g = gains(gate, joined(level(c.burst, 0.2), level(c.quiet, 3.0)));
        EXPECT_EQ(gate.gateOpen, c.open) << c.mode << " " << c.quiet;
        if (c.open)
            EXPECT_GT(g.back(), 0.5f) << c.mode << " " << c.quiet;
        else
            EXPECT_LT(g.back(), 0.01f) << c.mode << " " << c.quiet;
        // At a limit the threshold is a constant and can be compared exactly; between the limits
        // it depends on the decay, with a time constant of four seconds, and needs a tolerance.
        if (c.burst > 1.0f || c.burst == 0.0f)
            EXPECT_EQ(gate.threshold(), c.threshold) << c.mode << " " << c.quiet;
        else // the peak has decayed for three seconds: the threshold follows it down
            EXPECT_NEAR(gate.threshold(), c.threshold * std::exp(-3.0f / 4.0f), 2e-5f);
    }
}

TEST(NoiseGate, ModeChangeKeepsTheLevelsAndTheGain)
{
    NoiseGate gate;
    gate.reset(NoiseGate::kSoft, kRate);
    gains(gate, joined(level(0.2f, 0.3), level(0.0f, 0.6)));
    const NoiseGate before = gate;
    // The state must differ from a fresh gate, with the hold running and the gain below unity;
    // otherwise a mode change that reset everything could go unnoticed.
    ASSERT_GT(before.holdLeft, 0);
    ASSERT_LT(before.gateGain, 1.0f);

    gate.makeConstants(NoiseGate::kTight, 44100.0);
    EXPECT_EQ(gate.fastLevel, before.fastLevel);
    EXPECT_EQ(gate.slowLevel, before.slowLevel);
    EXPECT_EQ(gate.peakLevel, before.peakLevel);
    EXPECT_EQ(gate.gateGain, before.gateGain);
    EXPECT_EQ(gate.gateOpen, before.gateOpen);
    EXPECT_EQ(gate.holdLeft, before.holdLeft);
    // The new hold length uses both arguments, 44100 x 0.04 = 1764, while the hold already running
    // keeps its count.
    EXPECT_EQ(gate.holdLen, 1764);
    EXPECT_EQ(gate.exponent, 1.6f);
    EXPECT_FALSE(gate.needsConstants(NoiseGate::kTight, 44100.0));
    // The same mode at another rate also needs new constants, because the hold length and
    // coefficients are counted in samples.
    EXPECT_TRUE(gate.needsConstants(NoiseGate::kTight, 48000.0));
}

TEST(NoiseGate, ResetRestoresAnOpenGateAtUnity)
{
    NoiseGate gate;
    gate.reset(NoiseGate::kTight, kRate);
    gains(gate, joined(level(0.3f, 0.2), level(0.0f, 1.0)));
    // One second of silence outlasts the 40 ms hold, so the gate is shut and the reset has
    // something to undo.
    ASSERT_FALSE(gate.gateOpen);
    gate.resetLevels();
    EXPECT_TRUE(gate.gateOpen);
    EXPECT_EQ(gate.gateGain, 1.0f);
    EXPECT_EQ(gate.peakLevel, 0.0f);
    EXPECT_EQ(gate.madeForGate, NoiseGate::kTight) << "the constants stay";
}
} // namespace
