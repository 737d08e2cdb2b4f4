/*
 * Plays short signals through whole calls of process and compares output samples, smoothed values,
 * limiter gain and the capture ring with worked-out numbers or with a second engine. Models are
 * published and most settings made before prepare, and run then cuts a signal into calls of a
 * chosen length. Settling and fading take time, so several tests play a warm-up first and look at
 * the internal state between runs. Exact equality is asked for where the engine should land on a
 * value, and a tolerance where arithmetic rounds.
 */
#include "galdris/dsp/GaldrisEngine.h"
#include "tests/galdris/GaldrisEngineTestModels.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using galdris::GaldrisEngine;
using galdris_test::TestModel;

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.5f)
{
    return quorvane_test::uniformNoise(n, amplitude, seed);
}

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the same signal on both inputs in calls of `block` samples.
Stereo run(GaldrisEngine& engine, const std::vector<float>& left, const std::vector<float>& right, int block)
{
    // Both output sides take their length from the left input, so the right input must be at least
    // as long.
    Stereo out { std::vector<float>(left.size()), std::vector<float>(left.size()) };
    for (size_t at = 0; at < left.size(); at += static_cast<size_t>(block))
    {
        // The last call is shorter when the length is no multiple of the block: 48,000 samples in
        // calls of 4096 end with one of 2944.
        const int n = static_cast<int>(std::min(left.size() - at, static_cast<size_t>(block)));
        engine.process(left.data() + at, right.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

Stereo run(GaldrisEngine& engine, const std::vector<float>& input, int block)
{
    // With the same signal on both sides their average is the input itself, so a test can compare
    // the output with it directly.
    return run(engine, input, input, block);
}

void prepareWithAmp(GaldrisEngine& engine, double rate, int block)
{
    galdris_test::publish(engine.first.amp, std::make_unique<TestModel>(0.8f, 0.3f));
    galdris_test::publish(engine.first.cabinet, std::make_unique<TestModel>(1.0f, 0.6f, "IR"));
    engine.prepare({ rate, block });
}

TEST(GaldrisEngine, CopiesTheInputUntilPrepared)
{
    GaldrisEngine engine;
    // Different seeds for the sides show that they stay apart here, whereas the prepared one-chain
    // path puts their average on both.
    const auto left = noise(300, 1), right = noise(300, 2);
    const auto out = run(engine, left, right, 300);
    EXPECT_EQ(out.left, left);
    EXPECT_EQ(out.right, right);
}

// The cutting of a call may not change the sound, so the comparison is exact and not within a
// tolerance.
TEST(GaldrisEngine, ALongCallEqualsShorterCallsInSteadyState)
{
    GaldrisEngine whole, pieces;
    for (auto* engine : { &whole, &pieces })
    {
        engine->params.mix = 0.7f;
        engine->params.output = 0.6f;
        prepareWithAmp(*engine, 48000.0, 4096);
    }
    const auto warmUp = noise(48000, 3);
    // One second in identical calls gives both engines the same state and lets the smoothers
    // settle. Without it a value still gliding could differ with the place of the cuts.
    run(whole, warmUp, 4096);
    run(pieces, warmUp, 4096);

    // 10,000 samples: one call that the engine cuts into sub-blocks, against three calls.
    const auto input = noise(10000, 4);
    std::vector<float> wholeL(10000), wholeR(10000), pieceL(10000), pieceR(10000);
    whole.process(input.data(), input.data(), wholeL.data(), wholeR.data(), 10000);
    // Calls of 1000, 6000 and 3000 samples. The middle one is itself longer than the prepared
    // 4096, so it too has to be cut up.
    const int cuts[] = { 0, 1000, 7000, 10000 };
    for (int k = 0; k < 3; ++k)
        pieces.process(input.data() + cuts[k], input.data() + cuts[k], pieceL.data() + cuts[k],
                       pieceR.data() + cuts[k], cuts[k + 1] - cuts[k]);
    EXPECT_EQ(wholeL, pieceL);
    EXPECT_EQ(wholeR, pieceR);
}

TEST(GaldrisEngine, OneChainPlaysTheFirstChainMixedWithTheDrySignal)
{
    // Identity models, unity input and output: mix 0.25 of the doubled wet against the dry.
    GaldrisEngine engine;
    engine.params.mix = 0.25f;
    engine.params.gate = 0; // the gate's gain is not the point here
    galdris_test::publish(engine.first.amp, std::make_unique<TestModel>(2.0f));
    engine.prepare({ 48000.0, 512 });
    // The low amplitude keeps the result, 1.25 times the dry average, at about 0.25 and so far
    // below the limiter's ceiling.
    const auto left = noise(2048, 5, 0.2f), right = noise(2048, 6, 0.2f);
    const auto out = run(engine, left, right, 512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float dry = (left[i] + right[i]) * 0.5f;
        ASSERT_NEAR(out.left[i], 0.75f * dry + 0.25f * 2.0f * dry, 1e-6f) << i;
        // One chain feeds both sides, so they have to match bit for bit even though the inputs
        // differ.
        ASSERT_EQ(out.left[i], out.right[i]);
    }
}

TEST(GaldrisEngine, MonoOutputKeepsTheSecondChainOutAndBothSidesEqual)
{
    GaldrisEngine mono, single;
    for (auto* engine : { &mono, &single })
    {
        galdris_test::publish(engine->first.amp, std::make_unique<TestModel>(1.0f, 0.2f));
        // An inverted gain of three would change the output plainly if any of the second chain
        // leaked in.
        galdris_test::publish(engine->second.amp, std::make_unique<TestModel>(-3.0f));
        engine->secondAmpLoaded = true;
        engine->prepare({ 48000.0, 256 });
    }
    // The mono flag must win over the two-amp setting and full spread, which both ask for the
    // second chain. The other engine holds the same amps and serves as the one-chain reference.
    mono.monoOutput = true;
    mono.params.twoAmps = true;
    mono.params.spread = 1.0f;
    const auto input = noise(4096, 7);
    const auto out = run(mono, input, noise(4096, 8), 256);
    const auto reference = run(single, input, noise(4096, 8), 256);
    EXPECT_EQ(out.left, out.right);
    EXPECT_EQ(out.left, reference.left) << "with one output channel the second amp is never heard";
    // Exactly 0 means that the fade towards the second chain did not even begin.
    EXPECT_EQ(mono.smoothers.dualBlend.value, 0.0f);
}

TEST(GaldrisEngine, TwoAmpsFadesTheSecondChainInAndBackOut)
{
    GaldrisEngine engine;
    galdris_test::publish(engine.first.amp, std::make_unique<TestModel>());
    galdris_test::publish(engine.second.amp, std::make_unique<TestModel>());
    engine.secondAmpLoaded = true;
    engine.prepare({ 48000.0, 480 });
    const auto input = noise(480, 9);

    engine.params.twoAmps = true;
    run(engine, input, 480); // 10 ms of a 12 ms pole
    const float afterTen = engine.smoothers.dualBlend.value;
    // A one-pole glide has covered 1 - exp(-t/T) of its way after the time t. With t = 10 ms and T
    // = 12 ms that is about 0.565.
    EXPECT_NEAR(afterTen, 1.0f - std::exp(-10.0f / 12.0f), 1e-3f);
    for (int k = 0; k < 20; ++k)
        run(engine, input, 480);
    // Twenty more calls make 210 ms, more than 17 time constants, so the glide has practically
    // arrived.
    EXPECT_GT(engine.smoothers.dualBlend.value, 0.999f);

    engine.params.twoAmps = false;
    run(engine, input, 480);
    EXPECT_GT(engine.smoothers.dualBlend.value, 0.0001f) << "the two-chain path runs on while fading out";
    for (int k = 0; k < 40; ++k)
        run(engine, input, 480);
    // A one-pole glide by itself only comes ever closer to 0: after these 410 ms a value near
    // 1e-15 would remain. The exact 0 therefore needs a final snap, which lets the engine go back
    // to the one-chain path.
    EXPECT_EQ(engine.smoothers.dualBlend.value, 0.0f) << "set to 0 once the fade has ended";
}

// Follows the ring through one exact wrap and a half-filled second lap, then checks that the copy
// comes out oldest sample first.
TEST(GaldrisEngine, CaptureRingHoldsExactlyTheLastEightSeconds)
{
    GaldrisEngine engine;
    engine.prepare({ 4000.0, 512 }); // a short ring: 32,000 samples
    const size_t ring = 32000;
    ASSERT_EQ(engine.captureRing().size(), ring);

    // Every sample distinct and above the 0.003 threshold; 1.5 rings' worth.
    std::vector<float> input(ring + ring / 2);
    // The ramp runs from 0.01 to about 0.49. Since no value repeats, a copy that is rotated or
    // shifted by one sample cannot pass.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.01f + static_cast<float>(i) * 1e-5f;
    run(engine, std::vector<float>(input.begin(), input.begin() + ring), 512);
    EXPECT_EQ(engine.capturePublished.load(), 0) << "the published index wraps to 0";
    run(engine, std::vector<float>(input.begin() + ring, input.end()), 512);

    const auto captured = engine.capturedAudio();
    ASSERT_EQ(captured.size(), ring);
    // 48,000 samples went in and the ring holds 32,000, so the copy must equal input indices
    // 16,000 to 47,999 in order of time.
    EXPECT_TRUE(std::equal(captured.begin(), captured.end(), input.end() - static_cast<long>(ring)));

    // Into a buffer sized beforehand the copy allocates nothing: it runs under the lock the
    // audio thread takes.
    std::vector<float> intoSized(engine.captureRing().size());
    EXPECT_NO_ALLOCATION(engine.copyCapture(intoSized));
    EXPECT_EQ(intoSized, captured);
    // Far more than three seconds were loud enough, so keepIfPlayed leaves the copied samples as
    // they are.
    EXPECT_NO_ALLOCATION(engine.keepIfPlayed(intoSized));
    EXPECT_EQ(intoSized, captured);
}

TEST(GaldrisEngine, CaptureKeepsZeroForNonFiniteInputAndNeedsThreeSecondsOfPlaying)
{
    GaldrisEngine engine;
    engine.prepare({ 4000.0, 512 });
    // 12,000 samples are exactly three seconds at 4000 Hz. The two replaced below do not count as
    // played, which leaves 11,998.
    std::vector<float> input(12000, 0.5f);
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[101] = std::numeric_limits<float>::infinity();
    run(engine, input, 512);
    EXPECT_EQ(engine.captureRing()[100], 0.0f);
    EXPECT_EQ(engine.captureRing()[101], 0.0f);
    EXPECT_TRUE(engine.capturedAudio().empty()) << "two samples short of three seconds above 0.003";
    // Two more loud samples bring the count to exactly 12,000, so reaching the limit is enough.
    // The result then has the length of the whole ring, although only 12,002 samples were fed in.
    run(engine, std::vector<float>(2, 0.5f), 2);
    EXPECT_EQ(engine.capturedAudio().size(), 32000u);
}

TEST(GaldrisEngine, NonFiniteSmoothersAndLimiterGainAreRepairedByTheBlockEnd)
{
    GaldrisEngine engine;
    engine.prepare({ 48000.0, 256 });
    const auto input = noise(256, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A recursive glide computes its next value from the last one, so a NaN in it would stay for
    // good unless the engine replaces it.
    for (auto* s : { &engine.smoothers.mix, &engine.smoothers.output, &engine.smoothers.spread,
                     &engine.smoothers.levelB, &engine.smoothers.dualBlend, &engine.smoothers.playersBlend,
                     &engine.smoothers.warmIn })
        s->value = nan;
    engine.limiterGain = std::numeric_limits<double>::infinity();
    run(engine, input, 256);
    for (auto* s : { &engine.smoothers.mix, &engine.smoothers.output, &engine.smoothers.spread,
                     &engine.smoothers.levelB, &engine.smoothers.dualBlend, &engine.smoothers.playersBlend,
                     &engine.smoothers.warmIn })
        EXPECT_TRUE(std::isfinite(s->value));
    EXPECT_EQ(engine.limiterGain, 1.0);

    // The smoothers glide back from 0; after a while the output is finite and close again.
    Stereo out;
    // Forty blocks of 256 samples are about 213 ms, enough for the smoothers to come back to their
    // targets.
    for (int k = 0; k < 40; ++k)
        out = run(engine, input, 256);
    for (float x : out.left)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(out.left[255], input[255], 1e-4f);
}

TEST(GaldrisEngine, LimiterHoldsTheCeilingAndItsGainReturnsToExactlyOne)
{
    GaldrisEngine engine;
    engine.params.gate = 0;
    engine.prepare({ 48000.0, 512 });
    std::vector<float> input(48000 * 2, 0.0f);
    // The sign flips every 40 samples, which makes a 600 Hz square, about six times over the
    // ceiling.
    for (size_t i = 0; i < 4800; ++i)
        input[i] = ((i / 40) % 2 == 0 ? 1.0f : -1.0f) * 6.0f; // 100 ms of a loud square
    // The quiet sine lasts 1.9 s and stays below the ceiling, so the limiter has time to release
    // fully.
    for (size_t i = 4800; i < input.size(); ++i)
        input[i] = 0.1f * std::sin(static_cast<float>(i) * 0.05f);

    const auto out = run(engine, input, 512);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_LE(std::abs(out.left[i]), 1.0f) << i;
    EXPECT_NEAR(std::abs(out.left[100]), 0.98f, 0.002f) << "held at the ceiling";
    // The gain has to land on 1 and not just close to it, because only a factor of exactly 1
    // returns the input sample unchanged.
    EXPECT_EQ(engine.limiterGain, 1.0);
    EXPECT_EQ(out.left.back(), input.back()) << "at unity gain the sample passes unchanged";
}

TEST(GaldrisEngine, TakesANewAlignmentAtOnceBeforeTheFirstBlockAndCrossFadesItLater)
{
    GaldrisEngine engine;
    engine.params.gate = 0;
    engine.prepare({ 48000.0, 4096 });
    // The pending measurement is written between lockPending and unlockPending, and process takes
    // it over from there.
    engine.lockPending();
    engine.pendingMeasurement.delayA = 10;
    engine.unlockPending();

    std::vector<float> impulse(4096, 0.0f);
    impulse[0] = 0.5f;
    auto out = run(engine, impulse, 4096);
    EXPECT_EQ(engine.currentAlignment().delayA, 10);
    EXPECT_EQ(out.left[10], 0.5f) << "the first block takes it over without a fade";
    EXPECT_EQ(out.left[0], 0.0f);

    // While running, a change of delay blends the old and the new over 10 ms (480 samples).
    engine.lockPending();
    engine.pendingMeasurement.delayA = 20;
    engine.unlockPending();
    std::vector<float> step(960, 0.0f);
    std::fill(step.begin() + 15, step.end(), 0.25f); // heard at 25 through the old delay, 35 through the new
    out = run(engine, step, 960);
    // Index 24 lies before the step in both alignments. At index 30 only the old delay has reached
    // it, with a weight of about 1 - 30/480, so roughly 0.234 is heard. Index 600 is past the
    // 480-sample fade, where the new delay plays alone.
    EXPECT_EQ(out.left[24], 0.0f);
    EXPECT_GT(out.left[30], 0.0f) << "the old alignment still plays";
    EXPECT_LT(out.left[30], 0.25f) << "fading out";
    EXPECT_EQ(out.left[600], 0.25f);
}

TEST(GaldrisEngine, ProcessAllocatesNothingInEitherMode)
{
    GaldrisEngine engine;
    galdris_test::publish(engine.first.amp, std::make_unique<TestModel>());
    galdris_test::publish(engine.second.amp, std::make_unique<TestModel>());
    engine.secondAmpLoaded = true;
    engine.prepare({ 48000.0, 256 });
    const auto input = noise(1000, 11);
    // The buffers are made outside the guarded call. A call of 1000 samples exceeds the prepared
    // 256, so the sub-block loop is covered too.
    std::vector<float> left(1000), right(1000);
    // Off, on and off again takes the engine through the fade in both directions. Twenty calls
    // last about 417 ms, so each fade ends before the next change.
    for (const bool twoAmps : { false, true, false })
    {
        engine.params.twoAmps = twoAmps;
        for (int k = 0; k < 20; ++k)
            EXPECT_NO_ALLOCATION(engine.process(input.data(), input.data(), left.data(), right.data(), 1000));
    }
}
} // namespace
