/*
 * Replaces one engine of the board with small doubles of known output and checks the slot around
 * it: fades, draining after bypass, recovery from non-finite samples, the clamp and freedom from
 * allocations. Each test installs its double before prepare, which also runs the engine for 12000
 * samples of priming. A pedal switched on before prepare starts fully wet, while a switch changed
 * later fades over 480 samples, so the order of these calls decides what a test sees.
 */
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoardHarness.h"
#include "tests/support/TestAdapters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using quorvane_test::BoardHarness;

// The tests switch this slot by the id "lumiska_on", so the number and the id must change
// together.
constexpr int kKind = 2; // any effect kind; the doubles replace its engine

// The board takes ownership of the double; the returned pointer is for reading its counters and is
// valid only while the board keeps it.
template <typename Adapter, typename... Args>
Adapter* install(BoardHarness& harness, int kind, Args... args)
{
    auto adapter = std::make_unique<Adapter>(args...);
    auto* raw = adapter.get();
    harness.board->setAdapterForTesting(kind, std::move(adapter));
    return raw;
}

// Gain after i samples of the fade: 0 at the start, 0.5 at 240 and 1 at 480, which is 10 ms at 48
// kHz.
double fadeGain(int i) { return 0.5 - 0.5 * std::cos(M_PI * i / 480.0); }

std::vector<float> dc(size_t n, float value = 1.0f) { return std::vector<float>(n, value); }

TEST(EngineSlot, EngagingCrossFadesWithARaisedCosineOverTenMilliseconds)
{
    struct Case
    {
        const char* name;
        bool invert;
    };
    for (const auto& c : { Case { "constant", false }, Case { "inverter", true } })
    {
        BoardHarness harness;
        if (c.invert)
            install<quorvane_test::InverterAdapter>(harness, kKind);
        else
            install<quorvane_test::ConstantAdapter>(harness, kKind, 0.25f);
        harness.prepare(48000.0, 512);
        harness.set("lumiska_on", 1.0f);

        // The fade ends inside the first block of 512; the remaining 88 samples show that the wet
        // level holds into the next one.
        const auto input = dc(600);
        const auto [left, right] = harness.run(input, &input, 512);
        // Counts from 1 because the first output sample has already moved one step along the fade.
        for (int i = 1; i <= 480; ++i)
        {
            // Halfway, at i = 240, g is 0.5: the constant gives 0.625 and the inverter 0.25.
            const double g = fadeGain(i);
            // Positions accumulate in float, hence the tolerance. The engine's input is faded too: the inverter sees -g, so out = 1 - g - g^2.
            const double expected = c.invert ? 1.0 - g - g * g : 1.0 + (0.25 - 1.0) * g;
            ASSERT_NEAR(left[static_cast<size_t>(i - 1)], expected, 1e-5) << c.name << " sample " << i;
            ASSERT_EQ(left[static_cast<size_t>(i - 1)], right[static_cast<size_t>(i - 1)]);
        }
        EXPECT_FLOAT_EQ(left[479], c.invert ? -1.0f : 0.25f) << "fully wet at sample 480";
        EXPECT_FLOAT_EQ(left[599], c.invert ? -1.0f : 0.25f);
        EXPECT_FLOAT_EQ(harness.board->fadeForTesting(kKind).position, 1.0f);
    }
}

TEST(EngineSlot, AFadeSplitAcrossBlocksEqualsOneBlock)
{
    auto render = [](std::initializer_list<int> blocks) {
        BoardHarness harness;
        install<quorvane_test::InverterAdapter>(harness, kKind);
        harness.prepare(48000.0, 512);
        harness.set("lumiska_on", 1.0f);
        std::vector<float> out;
        for (int n : blocks)
        {
            const auto input = dc(static_cast<size_t>(n));
            std::vector<float> l(input.size()), r(input.size());
            harness.process(input.data(), input.data(), n, l.data(), r.data());
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    };
    // No tolerance here: the fade position must carry over between blocks without any difference
    // in rounding.
    EXPECT_EQ(render({ 100, 380 }), render({ 480 }));
}

TEST(EngineSlot, BypassFadesBackToTheDrySignal)
{
    BoardHarness harness;
    install<quorvane_test::ConstantAdapter>(harness, kKind, 0.25f);
    harness.set("lumiska_on", 1.0f);
    harness.prepare(48000.0, 512);
    const auto input = dc(480);
    auto [wet, unused] = harness.run(input, &input, 480);
    EXPECT_FLOAT_EQ(wet[0], 0.25f) << "engaged at preparation: no fade";

    harness.set("lumiska_on", 0.0f);
    auto [left, right] = harness.run(input, &input, 480);
    // The gain runs backwards from 480 to 0, so the output climbs from the wet 0.25 to the dry 1,
    // passing 0.625 at i = 240.
    for (int i = 1; i <= 480; ++i)
        ASSERT_NEAR(left[static_cast<size_t>(i - 1)], 0.25 + (1.0 - 0.25) * (1.0 - fadeGain(480 - i)), 1e-5) << i;
    EXPECT_FLOAT_EQ(left[479], 1.0f);
}

TEST(EngineSlot, ADrainedPedalOnlyReceivesItsControls)
{
    BoardHarness harness;
    auto* tail = install<quorvane_test::DecayingTailAdapter>(harness, kKind, 0.99f);
    harness.set("lumiska_on", 1.0f);
    harness.prepare(48000.0, 512);
    const auto loud = dc(512, 0.5f);
    // Feeds the double some signal first, so that there is a tail to drain.
    harness.run(loud, &loud, 512);

    harness.set("lumiska_on", 0.0f);
    // Three seconds leave one second beyond the 2 s of quiet for the fade-out and the tail to end.
    const auto quiet = dc(48000 * 3, 0.0f);
    auto [left, right] = harness.run(quiet, &quiet, 512);
    EXPECT_TRUE(harness.board->fadeForTesting(kKind).drained) << "2 s of quiet after the tail died";
    // The fade-out is over after 480 samples; from there the output must be the input, even if the
    // engine's tail still rings inside.
    for (size_t i = 480; i < left.size(); ++i)
        ASSERT_EQ(left[i], 0.0f) << "a bypassed pedal is a straight wire";

    const int processCalls = tail->processCalls;
    const int controlCalls = tail->controlCalls;
    const int resets = tail->resets;
    harness.run(dc(5120, 0.0f), nullptr, 512);
    EXPECT_EQ(tail->processCalls, processCalls);
    // 5120 samples in blocks of 512 are ten blocks, each passing on the controls without
    // rendering.
    EXPECT_EQ(tail->controlCalls, controlCalls + 10);
    EXPECT_EQ(tail->resets, resets) << "a tail that fell quiet is not reset";
}

TEST(EngineSlot, ANeverQuietEngineIsResetAtTheTwentySecondLimit)
{
    BoardHarness harness;
    auto* engine = install<quorvane_test::NeverQuietAdapter>(harness, kKind);
    harness.prepare(48000.0, 512);
    const int resetsAfterPrepare = engine->resets;

    // 960000 samples are 20 s, exactly 1875 blocks of 512, so the limit falls on a block's end;
    // the other 4096 show that nothing more is rendered.
    const auto quiet = dc(960000 + 4096, 0.0f);
    harness.run(quiet, &quiet, 512);
    EXPECT_EQ(engine->resets, resetsAfterPrepare + 1);
    EXPECT_TRUE(harness.board->fadeForTesting(kKind).drained);
    EXPECT_EQ(engine->processedSamples - 48000 / 4, 960000) << "priming, then drained up to the limit";
}

TEST(EngineSlot, NonFiniteOutputSilencesTheBlockAndResetsOnce)
{
    BoardHarness harness;
    // The count includes the 12000 samples of priming, so the bad sample is number 100 of the
    // second block.
    auto* engine = install<quorvane_test::NanAtAdapter>(harness, kKind, 12000 + 512 + 100);
    harness.set("lumiska_on", 1.0f);
    harness.prepare(48000.0, 512); // priming renders 12000 samples
    const int resetsAfterPrepare = engine->resets;

    const auto input = dc(512 * 3, 0.5f);
    auto [left, right] = harness.run(input, &input, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.5f);
    for (int i = 512; i < 1024; ++i)
    {
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << "the whole block, written samples included";
        ASSERT_EQ(right[static_cast<size_t>(i)], 0.0f);
    }
    for (int i = 1024; i < 1536; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.5f) << "the next block plays normally";
    // One reset for one bad block; more would mean the engine is still being reset while it plays
    // normally.
    EXPECT_EQ(engine->resets, resetsAfterPrepare + 1);
}

TEST(EngineSlot, OutputBeyondTheLimitIsClamped)
{
    BoardHarness harness;
    install<quorvane_test::ConstantAdapter>(harness, kKind, 5.0f);
    harness.set("lumiska_on", 1.0f);
    harness.set("master", -6.0f); // the clamp sits before the master
    harness.prepare(48000.0, 64);
    const auto input = dc(64);
    auto [left, right] = harness.run(input, &input, 64);
    // 5 is clamped to 3.98, and -6 dB then gives about 1.995. A clamp after the master would let
    // 2.506 through.
    EXPECT_NEAR(left[0], 3.98f * std::pow(10.0f, -0.3f), 1e-5);
}

TEST(EngineSlot, SlotLogicAllocatesNothing)
{
    BoardHarness harness;
    install<quorvane_test::DecayingTailAdapter>(harness, kKind, 0.999f);
    harness.prepare(48000.0, 256);
    const auto input = dc(256, 0.5f);
    std::vector<float> l(256), r(256);
    std::int64_t allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        // Switches every 50 blocks, about 267 ms, so the count covers complete fades both ways and
        // the bypassed state between them.
        if (block % 50 == 0)
            harness.set("lumiska_on", block % 100 == 0 ? 1.0f : 0.0f);
        // Created after the switch change and around processBlock itself, so only the board's own
        // work is counted.
        quorvane_test::AllocationGuard guard;
        harness.board->processBlock(harness.buffer, harness.midi);
        allocations += guard.count();
    }
    EXPECT_NO_ALLOCATIONS(allocations);
}
} // namespace
