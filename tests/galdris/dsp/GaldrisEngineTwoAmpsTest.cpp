/*
 * Checks how two chains are placed, scaled, aligned and matched in level while the engine plays. A
 * test prepares an engine through prepareTwoAmps, hands it a measurement through store, and plays
 * noise through run, whose callback reads engine state after each call. The measured ratio gives
 * the static gain of the second chain. With a second amp of its own, the adaptive match then moves
 * that gain, and a new first amp shifts it by the change in level. Expected values come from gain
 * models, whose effect on the signal is a plain factor.
 */
#include "galdris/dsp/GaldrisEngine.h"
#include "tests/galdris/GaldrisEngineTestModels.h"
#include "tests/galdris/TestModels.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
using galdris::ChainMeasurement;
using galdris::GaldrisEngine;
using galdris_test::gainModel;

constexpr double kRate = 48000.0;

// Takes an amplitude ratio, which must be above 0: a gain of 2 gives about 6.02 dB.
float dB(float gain) { return 20.0f * std::log10(gain); }

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.2f)
{
    return quorvane_test::uniformNoise(n, amplitude, seed);
}

// A second amp whose gain the test turns while it plays.
class TurnableGainModel : public galdris::Model
{
public:
    // The model keeps only the pointer and reads it for each sample, so the float must outlive the
    // engine that owns the model. A test changes the gain by writing to its own variable between
    // calls.
    explicit TurnableGainModel(const float* gainIn) : gain(gainIn) {}
    void prepare(double, int) override {}
    void process(const float* in, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * *gain;
    }
    std::int32_t latencySamples() const override { return 0; }
    const galdris::ModelInfo& info() const override { return modelInfo; }
    bool renderOffline(const float*, float*, int) override { return false; }
    void setLoudness(double) override {}

private:
    const float* gain;
    galdris::ModelInfo modelInfo;
};

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the same signal on both inputs in calls of `block` samples; after each call `each`
// sees the index of the call's last sample.
template <typename Each>
Stereo run(GaldrisEngine& engine, const std::vector<float>& input, int block, Each each)
{
    Stereo out { std::vector<float>(input.size()), std::vector<float>(input.size()) };
    for (size_t at = 0; at < input.size(); at += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(input.size() - at, static_cast<size_t>(block)));
        engine.process(input.data() + at, input.data() + at, out.left.data() + at, out.right.data() + at, n);
        // Runs after the call, so the state it reads already includes these samples. With calls of
        // 480 the first index is 479, which is why tests add 1 before they compare with a length.
        each(at + static_cast<size_t>(n) - 1);
    }
    return out;
}

Stereo run(GaldrisEngine& engine, const std::vector<float>& input, int block = 512)
{
    return run(engine, input, block, [](size_t) {});
}

// "Two amps", gate off, a first amp of unity gain and a second of the given gain, both
// installed before prepare; secondAmpLoaded says whether the second is an amp of its own.
void prepareTwoAmps(GaldrisEngine& engine, std::unique_ptr<galdris::Model> secondAmp, bool ownSecondAmp,
                    float spread = 0.7f, int block = 512)
{
    // The gate is off so that its gain does not disturb the levels compared here.
    engine.params.gate = 0;
    engine.params.twoAmps = true;
    engine.params.spread = spread;
    galdris_test::publish(engine.first.amp, gainModel(1.0f));
    galdris_test::publish(engine.second.amp, std::move(secondAmp));
    // The adaptive match works only when this flag is set. Without it the gain stays at the static
    // value, however different the two chains are.
    engine.secondAmpLoaded = ownSecondAmp;
    engine.prepare({ kRate, block });
}

// Stores a measurement as the processor does.
void store(GaldrisEngine& engine, const ChainMeasurement& m)
{
    engine.lockPending();
    engine.pendingMeasurement = m;
    // The count goes up under the same lock as the values, so a reader that holds the lock cannot
    // see a new measurement with the old count.
    ++engine.measureGeneration;
    engine.unlockPending();
}

ChainMeasurement measured(float polarity, float levelRatio, float correlationAtZero = 1.0f)
{
    // The delays keep their defaults, so a test that wants another alignment sets them itself.
    // Only the first correlation entry is filled in.
    ChainMeasurement m;
    m.polarity = polarity;
    m.levelRatio = levelRatio;
    m.correlation[0] = correlationAtZero;
    m.valid = true;
    return m;
}

std::unique_ptr<galdris::Model> prepared(std::unique_ptr<galdris::Model> model, int block)
{
    // setModels is called here on an engine that is already prepared, so a new model gets its own
    // prepare before it is handed over.
    model->prepare(kRate, block);
    return model;
}

TEST(GaldrisEngineTwoAmps, PlacesAndScalesTheTwoChainsByTheOutputLaw)
{
    // Both chains play the dry signal through a gain, so each side is a multiple of it.
    const float levelB = std::pow(10.0f, -6.0f / 20.0f);
    const float levelBK = std::sqrt(2.0f / (1.0f + levelB * levelB)); // hard-panned: P = g2^2 + 1
    const struct
    {
        const char* name;
        float spread, secondGain;
        ChainMeasurement measurement;
        bool ownSecondAmp;
        // left and right are the expected multiples of the input. The -90 dB tolerance of the
        // first case is a factor of about 3.2e-5, taken from the second chain's own level of 0.5.
        float levelb, left, right, tolerance;
    } cases[] = {
        // The other chain at most -90 dB on each side, relative to its own level.
        { "spread 1", 1.0f, 0.5f, {}, false, 0.0f, 1.0f, 0.5f, 0.5f * 3.2e-5f },
        { "spread 0, identical chains", 0.0f, 1.0f, {}, false, 0.0f, 1.0f, 1.0f, 1e-5f },
        { "spread 0, uncorrelated", 0.0f, 1.0f, measured(1.0f, 1.0f, 0.0f), false, 0.0f, std::sqrt(2.0f),
          std::sqrt(2.0f), 1e-4f },
        { "inverted at half gain", 0.0f, -0.5f, measured(-1.0f, 2.0f), false, 0.0f, 1.0f, 1.0f, 1e-5f },
        { "second level -6 dB", 1.0f, 1.0f, {}, false, -6.0f, levelBK, levelB * levelBK, 1e-4f },
    };
    // In the uncorrelated case the two chains are in truth equal. The law counts on half the power
    // that really adds up, so each side is the square root of 2 too loud. In the inverted case
    // -0.5 times polarity -1 times ratio 2 gives 1, the same as identical chains.
    for (const auto& c : cases)
    {
        GaldrisEngine engine;
        engine.params.levelb = c.levelb;
        prepareTwoAmps(engine, gainModel(c.secondGain), c.ownSecondAmp, c.spread);
        store(engine, c.measurement);
        const auto input = noise(48000, 1);
        const auto out = run(engine, input);
        float worstL = 0.0f, worstR = 0.0f;
        double sumL = 0.0, sumR = 0.0;
        for (size_t i = 24000; i < input.size(); ++i) // past the 12 ms fade-in
        {
            worstL = std::max(worstL, std::abs(out.left[i] - c.left * input[i]));
            worstR = std::max(worstR, std::abs(out.right[i] - c.right * input[i]));
            sumL += static_cast<double>(out.left[i]) * out.left[i];
            sumR += static_cast<double>(out.right[i]) * out.right[i];
        }
        // The tolerances are meant for a signal of amplitude 1, and the noise has 0.2.
        EXPECT_LE(worstL, c.tolerance * 0.2f) << c.name;
        EXPECT_LE(worstR, c.tolerance * 0.2f) << c.name;
        if (c.levelb != 0.0f)
        {
            // The common scaling factor drops out of this quotient, so it tests the level setting
            // apart from the power law.
            EXPECT_NEAR(10.0 * std::log10(sumR / sumL), -6.0, 0.01) << c.name << ": second chain against the first";
        }
    }
}

// The two-chain path with a weight of 0 must give what the one-chain path gives, or switching
// between them would be heard. The inverted second amp and the uneven measurement make any
// leftover of the second chain show.
TEST(GaldrisEngineTwoAmps, WithoutTheSecondChainTheTwoChainFormEqualsTheOneChainForm)
{
    GaldrisEngine twoChain, oneChain;
    for (auto* engine : { &twoChain, &oneChain })
    {
        engine->params.mix = 0.7f;
        engine->params.output = 0.6f;
        prepareTwoAmps(*engine, gainModel(-0.8f), true, 0.4f);
        store(*engine, measured(-1.0f, 1.3f, 0.2f));
    }
    oneChain.params.twoAmps = false;
    // With a coefficient of 0 the smoother does not move, although its target asks for the second
    // chain. The engine thus stays on the two-chain path with nothing blended in.
    twoChain.smoothers.dualBlend.coefficient = 0.0f; // held at 0 while the two-chain path runs
    const auto input = noise(24000, 2, 0.5f);
    const auto two = run(twoChain, input);
    const auto one = run(oneChain, input);
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_NEAR(two.left[i], one.left[i], 1e-6f) << i;
        ASSERT_NEAR(two.right[i], one.right[i], 1e-6f) << i;
    }
    EXPECT_EQ(twoChain.smoothers.dualBlend.value, 0.0f);
}

TEST(GaldrisEngineTwoAmps, AnAlignmentStoredDuringAModelChangeFadesInWhereTheChangeEnds)
{
    // Three engines go through the same change of the first amp: one keeps its alignment,
    // one has the second chain 100 samples later from the start, one is given that
    // alignment while the change is pending.
    GaldrisEngine before, after, changing;
    ChainMeasurement later;
    // Only the delay differs from the default measurement, so the engines compared differ in
    // alignment alone.
    later.delayB = 100;
    for (auto* engine : { &before, &after, &changing })
    {
        prepareTwoAmps(*engine, gainModel(0.7f), false, 0.5f);
        // Stored before the one-second run, so the cross-fade to this alignment is long over when
        // the comparison starts.
        if (engine == &after)
            store(*engine, later);
        run(*engine, noise(48000, 3));
        engine->setModels(false, true, prepared(gainModel(2.0f), 512), nullptr, nullptr);
        // The change still has 4800 samples (100 ms) to go, and the expected curve below counts
        // from there.
        ASSERT_EQ(engine->first.pendingChangeSamples(), 4800);
    }
    store(changing, later);

    const auto input = noise(8000, 4);
    const auto old = run(before, input);
    const auto fresh = run(after, input);
    // Blocks of 512 put index 8 at samples 4096 to 4607 and index 9 at 4608 to 5119. The change
    // ends at 4800, inside block 9.
    std::vector<int> delayAtBlockEnd;
    const auto out = run(changing, input, 512,
                         [&](size_t) { delayAtBlockEnd.push_back(changing.currentAlignment().delayB); });
    EXPECT_EQ(delayAtBlockEnd[8], 0) << "not taken over while the change covers the whole block";
    EXPECT_EQ(delayAtBlockEnd[9], 100) << "taken over in the block where the change ends";
    for (size_t i = 0; i < input.size(); ++i)
    {
        // The share of the new alignment is 0 up to index 4800, one half at 5040 and 1 from 5280
        // on. The two reference engines go through the same amp change, so this blend accounts for
        // the whole difference.
        const float f = i < 4800 ? 0.0f : std::min(1.0f, static_cast<float>(i - 4800) / 480.0f);
        for (const auto& [side, o, n] : { std::tuple { out.left[i], old.left[i], fresh.left[i] },
                                          std::tuple { out.right[i], old.right[i], fresh.right[i] } })
            ASSERT_NEAR(side, o + (n - o) * f, 1e-5f) << i;
    }
    // If both alignments sounded the same, the comparison above would pass with any fade.
    EXPECT_GT(std::abs(old.left[6000] - fresh.left[6000]), 1e-3f) << "the two alignments sound different";
}

// The match moves by at most 0.15 dB per 100 ms, or 1.5 dB a second. 6 dB thus take about 4 s and
// the full 12 dB about 8 s, which the run lengths allow for. A second amp 20 times louder would
// need -26 dB and stops at the limit of -12 dB.
TEST(GaldrisEngineTwoAmps, AdaptiveMatchGlidesTheSecondAmpToTheFirstWithinTwelveDecibels)
{
    const struct
    {
        float secondGain;
        int seconds;
        float expectedDb, toleranceDb;
    } cases[] = { { 2.0f, 10, -6.0206f, 0.2f }, { 0.5f, 10, 6.0206f, 0.2f }, { 20.0f, 15, -12.0f, 0.01f } };
    for (const auto& c : cases)
    {
        GaldrisEngine engine;
        prepareTwoAmps(engine, gainModel(c.secondGain), true);
        std::vector<float> perBlock; // the gain at every 100 ms
        run(engine, noise(static_cast<size_t>(c.seconds) * 48000, 5), 480,
            [&](size_t last)
            {
                // last is the index of the final sample of a call, so this holds after every tenth
                // call of 480 samples.
                if ((last + 1) % 4800 == 0)
                    perBlock.push_back(engine.lastLevelMatchGain());
            });
        EXPECT_NEAR(dB(perBlock.back()), c.expectedDb, c.toleranceDb) << c.secondGain;
        for (size_t k = 1; k < perBlock.size(); ++k)
        {
            // 0.15 dB, and what the float glide of 4800 increments adds to it
            ASSERT_LE(std::abs(dB(perBlock[k]) - dB(perBlock[k - 1])), 0.155f) << c.secondGain << " block " << k;
            ASSERT_GE(dB(perBlock[k]), -12.01f) << c.secondGain;
            ASSERT_LE(dB(perBlock[k]), 12.01f) << c.secondGain;
        }
    }
}

TEST(GaldrisEngineTwoAmps, StaticGainHoldsInSilenceAndWithoutASecondAmp)
{
    for (const bool ownSecondAmp : { true, false })
    {
        GaldrisEngine engine;
        prepareTwoAmps(engine, gainModel(2.0f), ownSecondAmp);
        store(engine, measured(1.0f, 1.7f));
        // Each case takes away one condition of the adaptive match. The first plays silence
        // through a second amp of its own, and the second plays noise for 10 s without one, though
        // a gain of 2 would give the match something to correct.
        const auto input = ownSecondAmp ? std::vector<float>(3 * 48000, 0.0f) : noise(10 * 48000, 6);
        // Compared exactly and from the first call on, so even a small drift fails.
        run(engine, input, 480, [&](size_t last) { ASSERT_EQ(engine.lastLevelMatchGain(), 1.7f) << last; });
    }
}

TEST(GaldrisEngineTwoAmps, PlayingFarBelowTheRunningLevelDoesNotMoveTheMatch)
{
    // The second amp doubles its gain 0.5 s into a quiet passage after 4 s of playing.
    const struct
    {
        float belowDb;
        bool moves;
    } cases[] = { { 11.0f, false }, { 9.0f, true } };
    for (const auto& c : cases)
    {
        // Declared before the engine and so destroyed after it, because the model inside the
        // engine reads it.
        float secondGain = 1.0f;
        GaldrisEngine engine;
        prepareTwoAmps(engine, std::make_unique<TurnableGainModel>(&secondGain), true);
        // Four seconds at amplitude 0.3 set the running level that the quiet passage is judged
        // against.
        run(engine, noise(4 * 48000, 7, 0.3f), 480);
        // Identical chains, but the second one's input fades in over its first 3 ms.
        const float before = dB(engine.lastLevelMatchGain());
        ASSERT_NEAR(before, 0.0f, 0.02f);

        // 11 dB down is about 0.085 and 9 dB down about 0.106, one on each side of the limit below
        // which a passage is ignored.
        const float quiet = 0.3f * std::pow(10.0f, -c.belowDb / 20.0f);
        run(engine, noise(24000, 8, quiet), 480);
        secondGain = 2.0f;
        // In 2.5 s the match can move 3.75 dB at most. The case that moves is therefore asked for
        // more than 1 dB, and not for the full 6 dB.
        run(engine, noise(5 * 24000, 9, quiet), 480);
        if (c.moves)
        {
            EXPECT_LT(dB(engine.lastLevelMatchGain()), before - 1.0f) << c.belowDb;
        }
        else
        {
            EXPECT_NEAR(dB(engine.lastLevelMatchGain()), before, 0.01f) << c.belowDb;
        }
    }
}

// When the first amp is replaced by a louder one, the second chain's gain follows in a short ramp
// that starts where the new amp is first heard. The slow adaptive match would need seconds for the
// same 6 dB.
TEST(GaldrisEngineTwoAmps, ANewFirstAmpReBalancesTheSecondChainWhereItIsHeard)
{
    const float louder = std::pow(10.0f, 6.0f / 20.0f);
    const struct
    {
        const char* name;
        float firstGain, secondGain;
        int block;
        float expectedDb;
    } cases[] = {
        { "6 dB louder, calls of 1", louder, 0.0f, 1, 6.0f },
        { "6 dB louder, calls of 37", louder, 0.0f, 37, 6.0f },
        { "6 dB louder, calls of 512", louder, 0.0f, 512, 6.0f },
        // A first amp too quiet to measure: nothing moves, though the second changed too.
        { "unreadable", 1e-5f, louder, 37, 0.0f },
    };
    for (const auto& c : cases)
    {
        GaldrisEngine engine;
        prepareTwoAmps(engine, gainModel(1.0f), true, 0.7f, 512);
        run(engine, noise(48000, 10), 480);
        const float start = engine.lastLevelMatchGain();
        ASSERT_NEAR(start, 1.0f, 0.01f) << c.name;

        engine.setModels(false, true, prepared(gainModel(c.firstGain), 512), nullptr, nullptr);
        // A second gain of 0 marks a case in which only the first amp changes.
        if (c.secondGain != 0.0f)
        {
            std::unique_ptr<GaldrisEngine::RetiredModels> retiredThird;
            // The call takes ownership of two models, so two of the same gain are made and
            // prepared.
            engine.setModels(true, true, prepared(gainModel(c.secondGain), 512),
                             prepared(gainModel(c.secondGain), 512), &retiredThird);
        }
        const float target = start * std::pow(10.0f, c.expectedDb / 20.0f);
        // Held until index 4800 where the new amp starts to be heard, then 480 linear steps.
        auto expected = [&](size_t i)
        {
            // The share is still 0 at index 4799, 1/480 at 4800 and exactly 1 at 5279. Calls of 37
            // and 512 samples have no boundary at 4800, so the ramp has to start inside a call.
            const float share = i < 4800 ? 0.0f : std::min(1.0f, static_cast<float>(i - 4799) / 480.0f);
            return start + (target - start) * share;
        };
        // 6000 samples cover the 4800 of waiting and the 480 of the ramp, and leave 720 in which
        // the gain must stay at its target.
        run(engine, noise(6000, 11), c.block,
            [&](size_t last) { ASSERT_NEAR(engine.lastLevelMatchGain(), expected(last), 1e-4f) << c.name << " " << last; });
        EXPECT_NEAR(dB(engine.lastLevelMatchGain() / start), c.expectedDb, 0.05f) << c.name;
    }
}

// A jump is fine when nothing has played yet, but a running sound would click. The same kind of
// measurement is therefore taken at once after prepare or reset, and in a ramp later on.
TEST(GaldrisEngineTwoAmps, AMeasuredRatioJumpsAfterAResetAndRampsWhileRunning)
{
    GaldrisEngine engine;
    prepareTwoAmps(engine, gainModel(1.0f), true);
    store(engine, measured(1.0f, 2.0f));
    run(engine, noise(64, 12), 64);
    EXPECT_EQ(engine.lastLevelMatchGain(), 2.0f) << "the first block after prepare adopts it";

    engine.reset();
    store(engine, measured(1.0f, 1.0f));
    run(engine, noise(64, 13), 64);
    EXPECT_EQ(engine.lastLevelMatchGain(), 1.0f) << "and so does the first block after a reset";
    run(engine, noise(48000, 14), 480);

    // A setting change re-arms the match: the gain holds until the next measurement, which
    // comes in over 0.25 s (12,000 samples).
    engine.restartLevelMatch(true);
    const float held = engine.lastLevelMatchGain();
    ASSERT_NEAR(held, 1.0f, 0.01f);
    // A whole second of playing without a measurement must leave the gain bit for bit where it
    // was.
    run(engine, noise(48000, 15), 480, [&](size_t) { ASSERT_EQ(engine.lastLevelMatchGain(), held); });
    store(engine, measured(1.0f, 2.0f));
    int calls = 0;
    run(engine, noise(12000, 16), 480,
        [&](size_t)
        {
            ++calls;
            // Each call adds 480 of the 12,000 samples, so the ramp takes 25 calls. After the
            // tenth the share is 0.4, which is a gain of about 1.4 on the way from 1 to 2.
            const float share = static_cast<float>(calls) * 480.0f / 12000.0f;
            ASSERT_NEAR(engine.lastLevelMatchGain(), held + (2.0f - held) * share, 1e-3f) << calls;
        });
    EXPECT_EQ(engine.lastLevelMatchGain(), 2.0f) << "the ramp lands on the measured gain";
}

// A single non-finite number in the match's running state would spread to the gain and from there
// to the output. Each case puts one into a different stage of that state.
TEST(GaldrisEngineTwoAmps, ANonFiniteLevelMatchRestartsAtTheStaticGainAndTheOutputStaysFinite)
{
    const struct
    {
        const char* name;
        void (*spoil)(galdris::LevelMatch&);
    } cases[] = {
        { "block sum", [](galdris::LevelMatch& lm) { lm.blockSumB = std::numeric_limits<double>::quiet_NaN(); } },
        { "filter memory",
          [](galdris::LevelMatch& lm) { lm.lmFilters[0].shelf.z1 = std::numeric_limits<double>::infinity(); } },
        { "average", [](galdris::LevelMatch& lm) { lm.avgA = std::numeric_limits<double>::quiet_NaN(); } },
    };
    for (const auto& c : cases)
        for (const int block : { 64, 4800 }) // the block update falls after the call, or inside it
        {
            GaldrisEngine engine;
            prepareTwoAmps(engine, gainModel(2.0f), true);
            store(engine, measured(1.0f, 1.5f));
            run(engine, noise(3 * 48000, 17), 480);
            // The match has been pulling the gain from 1.5 down towards 0.5. An exact 1.5 at the
            // end can therefore only come from a restart at the static value.
            ASSERT_LT(engine.lastLevelMatchGain(), 1.4f) << "the adaptive match has moved";
            c.spoil(engine.levelMatch);
            const auto out = run(engine, noise(static_cast<size_t>(block), 18), block);
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out.left[i])) << c.name << " " << i;
                ASSERT_TRUE(std::isfinite(out.right[i])) << c.name << " " << i;
            }
            // A further short block, so that the check reads the gain after the restart has taken
            // effect, wherever the block update fell.
            run(engine, noise(64, 19), 64);
            EXPECT_EQ(engine.lastLevelMatchGain(), 1.5f) << c.name << " " << block;
        }
}

TEST(GaldrisEngineTwoAmps, AllocatesNothingThroughFadesRampsAndAlignmentChanges)
{
    GaldrisEngine engine;
    prepareTwoAmps(engine, gainModel(0.5f), true, 0.7f, 256);
    const auto input = noise(1000, 20);
    std::vector<float> left(1000), right(1000);
    auto play = [&](int calls)
    {
        // Only process runs under the guard. Making models and storing measurements is left
        // outside, as it may allocate.
        for (int k = 0; k < calls; ++k)
            EXPECT_NO_ALLOCATION(engine.process(input.data(), input.data(), left.data(), right.data(), 1000));
    };
    // 60,000 samples, which hold twelve whole match blocks of 4800.
    play(60); // through the adaptive match's blocks
    ChainMeasurement m = measured(-1.0f, 1.5f, 0.5f);
    m.delayA = 30;
    m.delayB = 200;
    // The 20,000 samples played next are longer than both the 480-sample cross-fade and the
    // 12,000-sample ramp.
    store(engine, m);
    play(20); // the alignment cross-fade and the ramp to the new ratio
    engine.setModels(false, true, prepared(gainModel(2.0f), 256), nullptr, nullptr);
    play(20); // the re-balancing ramp
    // The last 10,000 samples, about 208 ms, cover the fade back to one chain.
    engine.params.twoAmps = false;
    play(10);
}
} // namespace
