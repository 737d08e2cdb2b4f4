/*
 * Checks the mode in which the second chain plays a second player, above all the hand gain in
 * front of its amp. With that gain on, a third chain runs on the undriven signal as a loudness
 * reference, and it stops once the gain is back at 1. Probe models record what the second and
 * third amps receive, and a second engine without the hand gain gives the output level to compare
 * with. prepareDouble picks the mode and installs the models, and the hand setting is made before
 * it.
 */
#include "galdris/dsp/GaldrisEngine.h"
#include "tests/galdris/GaldrisEngineTestModels.h"
#include "tests/galdris/TestModels.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using galdris::GaldrisEngine;
using galdris_test::gainModel;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// A unity amp that keeps the input of its last block, so a test can compare two chains' inputs.
class InputProbe : public galdris::Model
{
public:
    explicit InputProbe(std::vector<float>* into) : last(into) {}
    // Gives the vector the length of a block. process writes into it without a bounds check, so
    // prepare has to come first and no call may be longer than that block.
    void prepare(double, int block) override { last->assign(static_cast<size_t>(block), 0.0f); }
    void process(const float* in, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            (*last)[static_cast<size_t>(i)] = in[i];
            out[i] = in[i];
        }
    }
    std::int32_t latencySamples() const override { return 0; }
    const galdris::ModelInfo& info() const override { return modelInfo; }
    bool renderOffline(const float*, float*, int) override { return false; }
    void setLoudness(double) override {}

private:
    std::vector<float>* last;
    galdris::ModelInfo modelInfo;
};

void setHand(GaldrisEngine& engine, float dB)
{
    // The setting is held in two places, and both are written so that they agree.
    engine.params.hand = dB;
    engine.rig.hand = dB;
}

// A linear double in every chain, gate off; the second chain hard right at spread 1.
void prepareDouble(GaldrisEngine& engine, bool players, std::vector<float>* secondIn = nullptr,
                   std::vector<float>* thirdIn = nullptr)
{
    engine.params.gate = 0;
    engine.params.twoPlayers = players;
    engine.params.twoAmps = ! players;
    engine.params.spread = 1.0f;
    // A fixed seed makes the second player repeatable, so that two engines can be compared with
    // each other.
    engine.rig.seed = 5;
    galdris_test::publish(engine.first.amp, gainModel(1.0f));
    // The two probe pointers go together: only the first is checked, and thirdIn must then be set
    // as well.
    if (secondIn != nullptr)
    {
        galdris_test::publish(engine.second.amp, std::make_unique<InputProbe>(secondIn));
        galdris_test::publish(engine.third.amp, std::make_unique<InputProbe>(thirdIn));
    }
    else
    {
        galdris_test::publish(engine.second.amp, gainModel(0.7f));
        galdris_test::publish(engine.third.amp, gainModel(0.7f));
    }
    engine.prepare({ kRate, kBlock });
}

struct Stereo
{
    std::vector<float> left, right;
};

template <typename Each>
Stereo run(GaldrisEngine& engine, const std::vector<float>& input, Each each)
{
    Stereo out { std::vector<float>(input.size()), std::vector<float>(input.size()) };
    // Plays whole blocks only. A remainder shorter than 256 samples is left out and stays 0 in the
    // output.
    for (size_t at = 0; at + kBlock <= input.size(); at += kBlock)
    {
        engine.process(input.data() + at, input.data() + at, out.left.data() + at, out.right.data() + at, kBlock);
        each(at);
    }
    return out;
}

double rms(const std::vector<float>& x, size_t from, size_t n)
{
    double sum = 0.0;
    for (size_t i = from; i < from + n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

TEST(GaldrisEngineTwoPlayers, HandDrivesTheSecondAmpHarderAtTheSameLoudness)
{
    std::vector<float> secondIn, thirdIn;
    GaldrisEngine engine;
    setHand(engine, 12.0f);
    prepareDouble(engine, true, &secondIn, &thirdIn);
    GaldrisEngine plain; // the same player without the hand gain
    prepareDouble(plain, true);
    // The probes pass their input at unity gain, so the reference needs amps of gain 1 in place of
    // the 0.7 that prepareDouble installs.
    galdris_test::publish(plain.second.amp, gainModel(1.0f));
    galdris_test::publish(plain.third.amp, gainModel(1.0f));

    const auto input = quorvane_test::uniformNoise(static_cast<size_t>(8 * kRate), 0.1f, 3);
    const float hg = std::pow(10.0f, 12.0f / 20.0f);
    float worstRatio = 0.0f;
    const auto out = run(engine, input, [&](size_t at)
    {
        // Leaves the callback until the smoothed gain is exactly at its target of about 3.98 and
        // four seconds have passed, since the ratio below holds only for a settled gain.
        if (engine.smoothers.handGain.value != hg || at < static_cast<size_t>(kRate * 4))
            return;
        // Samples of the third chain near 0 are left out, as dividing by them would blow up tiny
        // differences.
        for (int i = 0; i < kBlock; ++i)
            if (std::abs(thirdIn[static_cast<size_t>(i)]) > 1e-3f)
                worstRatio = std::max(worstRatio, std::abs(secondIn[static_cast<size_t>(i)] / thirdIn[static_cast<size_t>(i)] / hg - 1.0f));
    });
    const auto reference = run(plain, input, [](size_t) {});
    EXPECT_EQ(engine.smoothers.handGain.value, hg) << "the hand gain has arrived";
    EXPECT_LE(worstRatio, 0.01f);
    EXPECT_TRUE(engine.handRefOn);
    // The gate of the second chain measures a signal 3.98 times too loud. A scale of about 0.251
    // brings it back to the played level.
    EXPECT_NEAR(engine.second.detectorScale, 1.0f / hg, 1e-6f);

    const auto window = static_cast<size_t>(0.05 * kRate);
    // Compares windows of 50 ms from the fifth second on, and on the right side, because the
    // second chain is panned hard right.
    for (size_t from = static_cast<size_t>(5 * kRate); from + window <= out.right.size() - kBlock; from += window)
    {
        const double dB = 20.0 * std::log10(rms(out.right, from, window) / rms(reference.right, from, window));
        ASSERT_NEAR(dB, 0.0, 0.1) << "at " << from;
    }

    // Back at 0 dB: the reference turns off only once the smoothed gain is exactly 1.
    setHand(engine, 0.0f);
    bool turnedOff = false;
    run(engine, input, [&](size_t)
    {
        // Looked at after each block: while the reference is off, the gain has to be 1 already, or
        // the loudness would jump.
        if (! engine.handRefOn)
        {
            ASSERT_EQ(engine.smoothers.handGain.value, 1.0f);
            turnedOff = true;
        }
    });
    EXPECT_TRUE(turnedOff);
    EXPECT_FALSE(engine.third.running) << "the third chain stops";
}

TEST(GaldrisEngineTwoPlayers, HandHasNoEffectInTwoAmps)
{
    const auto input = quorvane_test::uniformNoise(static_cast<size_t>(4 * kRate), 0.2f, 4);
    auto render = [&](float hand, bool* refOn, float* scale)
    {
        GaldrisEngine engine;
        setHand(engine, hand);
        engine.rig.pickup = 0.8f;
        prepareDouble(engine, false);
        // Called once the pickup is set and the engine prepared. Both renderings use the same
        // pickup, so the hand gain is the only difference between them.
        engine.rig.updateHandPickup();
        const auto out = run(engine, input, [](size_t) {});
        *refOn = engine.handRefOn;
        *scale = engine.second.detectorScale;
        return out;
    };
    bool refOn = false;
    float scale = 0.0f;
    const auto loud = render(12.0f, &refOn, &scale);
    EXPECT_TRUE(refOn) << "the hand path ran";
    EXPECT_EQ(scale, 1.0f) << "the second amp's gate sees the dry signal's level";
    const auto plain = render(0.0f, &refOn, &scale);
    // An exact match, so a hand setting of 12 dB leaves no trace in this mode, even though its
    // path runs.
    EXPECT_EQ(loud.left, plain.left);
    EXPECT_EQ(loud.right, plain.right);
}

TEST(GaldrisEngineTwoPlayers, ProcessAllocatesNothing)
{
    GaldrisEngine engine;
    // Each of these settings is away from 0, so that the stages behind them take part in the
    // guarded calls.
    setHand(engine, 6.0f);
    engine.rig.pickup = -0.5f;
    engine.rig.autoAmount = 1.0f;
    engine.rig.feel = 20.0f;
    engine.rig.tune = 20.0f;
    prepareDouble(engine, true);
    const auto input = quorvane_test::uniformNoise(kBlock, 0.3f, 8);
    std::vector<float> left(kBlock), right(kBlock);
    for (int k = 0; k < 400; ++k)
    {
        EXPECT_NO_ALLOCATION(engine.process(input.data(), input.data(), left.data(), right.data(), kBlock));
        // The pickup goes to 0 in mid-play, and the remaining 299 calls, about 1.6 s, cover that
        // change as well.
        if (k == 100)
            engine.rig.pickup = 0.0f;
    }
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
}
} // namespace
