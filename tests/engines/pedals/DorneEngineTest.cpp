/*
 * Checks the engine's gain targets and tone coefficient as functions of the knobs, then how the
 * running gains glide to those targets while audio is rendered. Further tests follow the decay of
 * the shaper's offset after prepare and reset, and count allocations in process. Targets can be
 * read straight after preparation, but the running gains move only as samples are processed, so
 * the glide tests render a set number of samples first. At 48 kHz, 480 samples are 10 ms.
 */
#include "engines/EngineAdapter.h"
#include "engines/GenericAdapter.h"
#include "engines/pedals/DorneEngine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using quorvane_test::peakOf;
using quorvane_test::uniformNoise;

using quorvane::DorneEngine;

DorneEngine preparedEngine(float fuzz, float tone, float level)
{
    DorneEngine engine;
    // The knobs are set before prepare, yet the running gains still begin at their fixed start
    // values and not at these targets. The glide tests depend on that.
    engine.setControls(fuzz, tone, level);
    engine.prepare(48000.0, 512);
    return engine;
}

// Renders `in` on both channels in blocks of 512 and returns the left output.
std::vector<float> render(DorneEngine& engine, const std::vector<float>& in)
{
    return quorvane_test::renderStereo(engine, in).first;
}

TEST(DorneEngine, FuzzSetsDriveTargetAndLoudnessTrim)
{
    struct Case
    {
        float fuzz, driveTarget, trimDb;
    };
    // The drive is 2 * 120^fuzz, which runs from 2 to 240 and is about 27.8 at 0.55. The last two
    // trims are midpoints between neighbouring table entries, so they test the interpolation: 0.55
    // gives (0.83 - 0.68) / 2 = 0.075 dB.
    const Case cases[] = {
        {0.0f, 2.0f, 16.52f},
        {1.0f, 240.0f, -2.80f},
        {0.55f, 2.0f * std::pow(120.0f, 0.55f), 0.5f * (0.83f - 0.68f)},
        {0.25f, 2.0f * std::pow(120.0f, 0.25f), 0.5f * (8.91f + 5.64f)},
    };
    for (const auto& c : cases)
    {
        const auto engine = preparedEngine(c.fuzz, 0.5f, 0.7f);
        EXPECT_NEAR(engine.driveTarget(), c.driveTarget, 1e-4f * c.driveTarget) << c.fuzz;
        EXPECT_NEAR(DorneEngine::compensationDb(c.fuzz), c.trimDb, 1e-4f) << c.fuzz;
        // At LEVEL 0.7 the output gain is the trim on top of the reference factor.
        EXPECT_NEAR(engine.outputTarget(), 0.3020199f * std::pow(10.0f, c.trimDb / 20.0f),
                    1e-5f * engine.outputTarget())
            << c.fuzz;
    }
}

TEST(DorneEngine, LevelScalesOutputGainByItsCube)
{
    struct Case
    {
        float level, factor;
    };
    // FUZZ 0.6 sits on the table's -0.68 dB entry.
    const float trim = std::pow(10.0f, -0.68f / 20.0f);
    // The factor is 0.8805 * level^3: 0.7^3 = 0.343 gives about 0.302, and half that level gives
    // an eighth of it.
    const Case cases[] = {{0.7f, 0.3020199f}, {1.0f, 0.8805f}, {0.35f, 0.3020199f / 8.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const auto engine = preparedEngine(0.6f, 0.5f, c.level);
        EXPECT_NEAR(engine.outputTarget(), c.factor * trim, 2e-4f) << c.level;
    }
}

TEST(DorneEngine, KnobsAreClampedAndToneSetsTheCorner)
{
    struct Case
    {
        float tone, cornerHz;
    };
    const Case cases[] = {{0.0f, 1200.0f}, {1.0f, 5000.0f}, {-3.0f, 1200.0f}, {7.0f, 5000.0f}};
    for (const auto& c : cases)
    {
        const auto engine = preparedEngine(0.5f, c.tone, 0.7f);
        // The one-pole low-pass coefficient: at 1200 Hz the exponent is -0.157 and the result
        // about 0.145.
        const float expected = 1.0f - std::exp(-6.2831855f * c.cornerHz / 48000.0f);
        EXPECT_FLOAT_EQ(engine.channel(0).toneK, expected) << c.tone;
        EXPECT_FLOAT_EQ(engine.channel(1).toneK, expected) << c.tone;
    }
    EXPECT_FLOAT_EQ(preparedEngine(5.0f, 0.5f, 0.7f).driveTarget(), 240.0f);
    // Unclamped, a level of -1 would cube to a negative gain and invert the signal.
    EXPECT_FLOAT_EQ(preparedEngine(0.5f, 0.5f, -1.0f).outputTarget(), 0.0f);
}

TEST(DorneEngine, LevelZeroGlidesFromTheStartGainToSilence)
{
    auto engine = preparedEngine(0.55f, 0.5f, 0.0f);
    const auto out = render(engine, uniformNoise(48000, 1.0f, 7));
    // The 10 ms glide from 0.3: e^-5 of it after 50 ms.
    DorneEngine glide = preparedEngine(0.55f, 0.5f, 0.0f);
    // 2400 samples are five time constants, which leave 0.3 * e^-5, about 0.002. A second engine
    // is needed because the first has already run a full second.
    render(glide, uniformNoise(2400, 1.0f, 7));
    EXPECT_NEAR(glide.getOutputGain(), 0.3f * std::exp(-5.0f), 0.01f * 0.3f * std::exp(-5.0f));
    // Full-scale noise under the glide's tail: below 1e-9 once it has run 220 ms.
    EXPECT_GT(peakOf(out, 0, 480), 1e-3f);
    // 10560 samples are 22 time constants: 0.3 * e^-22 is about 8e-11, well under the limit.
    EXPECT_LT(peakOf(out, 10560, out.size()), 1e-9f);

    // Primed as the board does, the pedal is silent from its first sample.
    quorvane_engines::GenericAdapter<DorneEngine> adapter;
    adapter.prepare(48000.0, 512);
    quorvane_engines::primeEngine(adapter, 48000.0, 512, 0.55f, 0.5f, 0.0f);
    const auto loud = uniformNoise(512, 1.0f, 7);
    std::vector<float> left(512), right(512);
    adapter.process(loud.data(), loud.data(), left.data(), right.data(), 512);
    EXPECT_LT(peakOf(left, 0, 512), 1e-9f);
    EXPECT_LT(peakOf(right, 0, 512), 1e-9f);
}

TEST(DorneEngine, OffsetTransientAfterPrepareAndResetDecays)
{
    // The first pass tests a freshly prepared engine, the second one that has played 100 ms of
    // noise and was then reset.
    for (bool viaReset : {false, true})
    {
        auto engine = preparedEngine(0.55f, 0.5f, 0.7f);
        if (viaReset)
        {
            render(engine, uniformNoise(4800, 0.8f, 7));
            engine.reset();
            // Reset returns the running gains to their start values, not to the current targets,
            // so the glide begins again.
            EXPECT_EQ(engine.getDriveGain(), DorneEngine::kDriveStart);
            EXPECT_EQ(engine.getOutputGain(), DorneEngine::kOutputStart);
        }
        // The input is silent, so whatever comes out is the engine's own transient.
        const auto out = render(engine, std::vector<float>(48000, 0.0f));
        // The 0.15 offset steps the shaper; the second DC blocker lets it die away.
        EXPECT_GT(peakOf(out, 0, 480), 1e-3f) << viaReset;
        // The windows are the first 10 ms, then 50 to 100 ms, and below everything after 500 ms.
        EXPECT_LT(peakOf(out, 2400, 4800), 0.1f * peakOf(out, 0, 480)) << viaReset;
        EXPECT_LT(peakOf(out, 24000, 48000), 1e-6f) << viaReset;
    }
}

TEST(DorneEngine, DriveGlidesFromItsStartValue)
{
    auto engine = preparedEngine(1.0f, 0.5f, 0.7f);
    render(engine, std::vector<float>(480, 0.0f));
    // One time constant: 63 % of the way from 2 to 240.
    EXPECT_NEAR(engine.getDriveGain(), 240.0f - 238.0f * std::exp(-1.0f), 0.5f);
    render(engine, std::vector<float>(4800, 0.0f));
    // Eleven time constants have now passed, so the gap left is 238 * e^-11, about 0.004.
    EXPECT_NEAR(engine.getDriveGain(), 240.0f, 0.01f);
}

TEST(DorneEngine, ProcessAllocatesNothing)
{
    auto engine = preparedEngine(0.55f, 0.5f, 0.7f);
    const auto in = uniformNoise(512, 0.5f, 7);
    std::vector<float> left(512), right(512);
    EXPECT_NO_ALLOCATION(engine.process(in.data(), in.data(), left.data(), right.data(), 512));
}
} // namespace
