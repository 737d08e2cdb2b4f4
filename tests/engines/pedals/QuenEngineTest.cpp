/*
 * Checks a feedback delay engine: the size of its lines, the range of its delay time, the arrival
 * and decay of the repeats, the glide after a change of TIME, and reset. Most tests build an
 * engine through one helper, render noise or an impulse and measure the left output. Where MIX
 * matters, the signal starts half a second in, once the MIX smoother has settled.
 */
#include "engines/GenericAdapter.h"
#include "engines/pedals/QuenEngine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using quorvane_test::energy;
using quorvane_test::uniformNoise;

using quorvane::QuenEngine;

QuenEngine preparedEngine(float time, float feedback, float mix, double rate = 48000.0)
{
    QuenEngine engine;
    // The knobs come before prepare, which snaps the delay to its target; set afterwards, TIME
    // would still be gliding when a test starts to measure.
    engine.setControls(time, feedback, mix);
    engine.prepare(rate, 512);
    return engine;
}

// Renders `in` on both channels in blocks of 512 and returns the left output.
template <class Processor>
std::vector<float> render(Processor& engine, const std::vector<float>& in)
{
    return quorvane_test::renderStereo(engine, in).first;
}

TEST(QuenEngine, LinesHoldPointNineSecondsAndTimeSpansFortyToEightHundredMs)
{
    struct Case
    {
        double rate;
        int lineSize;
    };
    // The sizes are 0.9 s plus 12 samples: 0.9 * 48000 + 12 = 43212.
    for (const Case c : {Case{48000.0, 43212}, Case{44100.0, 39702}, Case{96000.0, 86412}})
    {
        auto engine = preparedEngine(0.35f, 0.35f, 0.35f, c.rate);
        EXPECT_EQ(engine.channel(0).line.getSize(), c.lineSize) << c.rate;
        EXPECT_EQ(engine.channel(1).line.getSize(), c.lineSize) << c.rate;
        // The longest read, 800 ms with +0.25 % of wow, stays inside the line.
        engine.setControls(1.0f, 0.0f, 1.0f);
        // At 48 kHz this is 38400 * 1.0025 = 38496 against a limit of 43210.
        EXPECT_LT(engine.delayTarget() * 1.0025f, static_cast<float>(c.lineSize - 2)) << c.rate;
    }
    auto engine = preparedEngine(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(engine.delayTarget(), 1920.0f, 0.01f);
    EXPECT_NEAR(engine.getDelaySmoothed(), 1920.0f, 0.01f); // prepare snaps the delay
    engine.setControls(1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(engine.delayTarget(), 38400.0f, 0.1f);
}

TEST(QuenEngine, FirstEchoArrivesAfterTheDelayWithinTheWow)
{
    struct Case
    {
        float time, delay;
    };
    for (const Case c : {Case{0.0f, 1920.0f}, Case{1.0f, 38400.0f}})
    {
        auto engine = preparedEngine(c.time, 0.0f, 1.0f);
        // The extra 1 % after the delay leaves room for the wow, which shifts the echo by 0.25 %
        // at most.
        std::vector<float> in(static_cast<size_t>(c.delay * 1.01f) + 24000, 0.0f);
        constexpr size_t impulseAt = 24000; // after the MIX smoother has settled
        in[impulseAt] = 1.0f;
        const auto out = render(engine, in);
        // With no echo at all, peak stays at impulseAt and the distance of 0 fails the check
        // below.
        size_t peak = impulseAt;
        for (size_t i = impulseAt; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak]))
                peak = i;
        EXPECT_NEAR(static_cast<float>(peak - impulseAt), c.delay, c.delay * 0.0025f + 1.0f) << c.time;
        // Keeps a faint residue at the right place from passing as the echo.
        EXPECT_GT(std::fabs(out[peak]), 0.4f) << c.time;
    }
}

TEST(QuenEngine, MixZeroPassesTheInputExactly)
{
    // MIX 0 before prepare: the mix smoother starts at 0 and the grid gives 0 dB there.
    for (const float feedback : {0.0f, 0.35f, 1.0f})
    {
        quorvane_engines::GenericAdapter<QuenEngine> adapter;
        adapter.setControls(0.2f, feedback, 0.0f);
        adapter.prepare(48000.0, 256);
        // Two seconds outlast even the longest delay of 800 ms, so repeats are running inside the
        // engine while the output must still equal the input.
        const auto in = uniformNoise(96000, 0.5f, 11);
        const auto out = render(adapter, in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i]) << "feedback " << feedback << " sample " << i;
    }
}

TEST(QuenEngine, MixOneLeavesOnlyTheRepeats)
{
    auto engine = preparedEngine(0.0f, 0.5f, 1.0f);
    // Half a second of silence settles the mix, then a burst shorter than the 40 ms delay.
    std::vector<float> in(24000 + 1500, 0.0f);
    const auto burst = uniformNoise(1500, 0.5f, 11);
    std::copy(burst.begin(), burst.end(), in.begin() + 24000);
    const auto out = render(engine, in);
    // The burst of 1500 frames ends before its first repeat at about 1920, so this window holds
    // only what is left of the dry signal.
    const double dry = energy(out, 24000, in.size()) / energy(in, 24000, in.size());
    // The tiny offset keeps the logarithm finite when the output is exactly zero.
    EXPECT_LE(10.0 * std::log10(dry + 1e-30), -80.0);
}

TEST(QuenEngine, TimeChangeGlidesSixtyThreePercentInEightyMs)
{
    auto engine = preparedEngine(0.0f, 0.3f, 0.5f);
    const auto in = uniformNoise(4800, 0.5f, 11);
    render(engine, in);
    engine.setControls(1.0f, 0.3f, 0.5f);
    // A one-pole glide covers 1 - 1/e = 63.2 % of its way in one time constant. The threshold is
    // 1920 + 0.632 * 36480, about 24975 samples, due after 0.08 * 48000 = 3840 frames.
    const float from = 1920.0f, to = engine.delayTarget();
    int frames = 0;
    float x = 0.0f, l = 0.0f, r = 0.0f;
    // The limit of one second ends the loop if the delay never gets there; the frame count then
    // fails the check.
    while (engine.getDelaySmoothed() < from + 0.632f * (to - from) && frames < 48000)
    {
        engine.process(&x, &x, &l, &r, 1);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        ++frames;
    }
    EXPECT_NEAR(frames, 3840, 3840 * 0.02);
}

TEST(QuenEngine, FullFeedbackRepeatsDieAway)
{
    auto engine = preparedEngine(0.0f, 1.0f, 1.0f);
    auto in = uniformNoise(480, 0.5f, 11);
    in.resize(48000 * 8, 0.0f);
    const auto out = render(engine, in);
    // 50 ms windows: the last second is far below the loudest one (loop gain 0.95 per 40 ms).
    double loudest = 0.0;
    // A window of 50 ms is longer than the 40 ms between repeats, so none falls wholly into a gap.
    // Eight seconds are about 200 passes at -0.45 dB each, some -89 dB in all, far below the limit
    // of -40.
    for (size_t w = 0; w + 2400 <= out.size(); w += 2400)
        loudest = std::max(loudest, energy(out, w, w + 2400));
    const double last = energy(out, out.size() - 2400, out.size());
    EXPECT_LT(10.0 * std::log10(last / loudest), -40.0);
}

TEST(QuenEngine, ResetSilencesTheRepeatsAndKeepsTheKnobs)
{
    auto engine = preparedEngine(0.1f, 0.8f, 0.6f);
    // Fills the lines with noise and feedback, so that there is something for reset to clear.
    render(engine, uniformNoise(20000, 0.5f, 11));
    const float gain = engine.getGainTarget();
    std::vector<float> silence(9600, 0.0f), outL(9600), outR(9600);
    engine.reset();
    EXPECT_NO_ALLOCATION(engine.process(silence.data(), silence.data(), outL.data(), outR.data(), 9600));
    EXPECT_EQ(*std::max_element(outL.begin(), outL.end()), 0.0f);
    EXPECT_EQ(*std::min_element(outR.begin(), outR.end()), 0.0f);
    // The gain and the line size must survive: reset clears the sound, not the settings or the
    // memory set up by prepare.
    EXPECT_EQ(engine.getGainTarget(), gain);
    EXPECT_EQ(engine.channel(0).line.getSize(), 43212);
}
} // namespace
