/*
 * Checks what preparing a board fixes in advance: fade steps, time limits, buffer sizes and the
 * delay of the dry path. Several tests depend on whether a parameter is set before or after
 * prepare: a pedal engaged before it starts fully wet, while one engaged after it fades in.
 * Adapters with a constant output make the fade position readable straight from the samples, and
 * noise input shows delays sample by sample.
 */
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoardHarness.h"
#include "tests/support/Noise.h"
#include "tests/support/TestAdapters.h"

#include <gtest/gtest.h>


namespace
{
using quorvane_test::BoardHarness;
using W = juce::AudioProcessor::WrapperType;

std::vector<float> noise(size_t n, unsigned seed)
{
    return quorvane_test::uniformNoise(n, 0.5f, seed);
}

TEST(BoardPrepare, StepsAndLimitsFollowTheRate)
{
    struct Case
    {
        double rate;
        float fadeStep, switchStep;
        std::int64_t silentLimit, totalLimit;
    };
    // The steps spread 10 ms and 4 ms over samples, and the limits are 2 s and 20 s. At 44100 that
    // is 441 and 176.4 samples, then 88200 and 882000.
    const Case cases[] = {
        { 44100.0, 1.0f / 441.0f, static_cast<float>(1.0 / 176.4), 88200, 882000 },
        { 96000.0, 1.0f / 960.0f, 1.0f / 384.0f, 192000, 1920000 },
        { 0.0, 1.0f / 480.0f, 1.0f / 192.0f, 96000, 960000 }, // no rate prepares as 48 kHz
    };
    for (const auto& c : cases)
    {
        BoardHarness harness;
        harness.prepare(c.rate, 512);
        const auto& fade = harness.board->fadeForTesting(3);
        EXPECT_FLOAT_EQ(fade.step, c.fadeStep) << c.rate;
        EXPECT_EQ(fade.silentLimit, c.silentLimit);
        EXPECT_EQ(fade.totalLimit, c.totalLimit);
        EXPECT_FLOAT_EQ(harness.board->chainSwitchForTesting().stepSize, c.switchStep);
    }
}

TEST(BoardPrepare, EngageFadeTakesTenMillisecondsAtTheRate)
{
    BoardHarness harness;
    // With a silent wet side and an input of 1, the output is just the dry share that the fade has
    // left.
    harness.board->setAdapterForTesting(3, std::make_unique<quorvane_test::ConstantAdapter>(0.0f));
    harness.prepare(44100.0, 1024);
    // Set after prepare, so the pedal starts bypassed and has to fade.
    harness.set("tolva_on", 1.0f);
    const std::vector<float> ones(1024, 1.0f);
    auto [left, right] = harness.run(ones, &ones, 1024);
    // After 440 of 441 steps about 1 / 441 of the dry signal remains; the next sample must be
    // exactly zero.
    EXPECT_GT(left[439], 0.0f);
    EXPECT_EQ(left[440], 0.0f) << "fully wet after 441 samples";
}

TEST(BoardPrepare, PreparingTwiceWithAnEngagedPedalStartsFullyWet)
{
    BoardHarness harness;
    harness.board->setAdapterForTesting(3, std::make_unique<quorvane_test::ConstantAdapter>(0.25f));
    harness.set("tolva_on", 1.0f);
    harness.prepare(48000.0, 256);
    harness.prepare(48000.0, 256);
    const std::vector<float> ones(256, 1.0f);
    auto [left, right] = harness.run(ones, &ones, 256);
    // Exact from the first sample: any dry share left would pull the value above 0.25, for example
    // to 0.625 at half wet.
    for (float x : left)
        ASSERT_EQ(x, 0.25f);
}

TEST(BoardPrepare, SmallBlockSizesPrepareForSixtyFour)
{
    BoardHarness harness;
    harness.set("ravolt_on", 1.0f);
    harness.prepare(48000.0, 32);
    // Resized before the guard exists, so the harness's own allocation is not counted.
    harness.buffer.setSize(2, 64);
    quorvane_test::AllocationGuard guard;
    harness.board->processBlock(harness.buffer, harness.midi);
    EXPECT_NO_ALLOCATIONS(guard.count()) << "a 64-sample block fits what a 32-sample preparation sized";
}

TEST(BoardPrepare, PluginHostsDelayTheDryPathByTheAmpPedalsDryDelay)
{
    for (auto wrapper : { W::wrapperType_VST3, W::wrapperType_Standalone })
    {
        BoardHarness harness(wrapper);
        harness.board->galdrisProcessor->setTestCapture(true, 300, 300); // loaded, not engaged
        harness.prepare(48000.0, 512);
        const auto input = noise(4096, 1);
        auto [left, right] = harness.run(input, &input, 512);
        // The pedal is bypassed, yet its loaded capture still delays the board in a plugin host.
        // The first 300 samples are then silent and sample 300 repeats input 0.
        const int delay = wrapper == W::wrapperType_VST3 ? 300 : 0;
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ(left[static_cast<size_t>(i)], i >= delay ? input[static_cast<size_t>(i - delay)] : 0.0f)
                << "wrapper " << int(wrapper) << " sample " << i;
    }
}

TEST(BoardPrepare, SwitchingTheAmpPedalOffContinuesAFilledChainDelay)
{
    BoardHarness harness(W::wrapperType_VST3);
    auto* galdris = harness.board->galdrisProcessor.get();
    galdris->parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    galdris->setTestCapture(true, 300, 300);
    harness.prepare(48000.0, 512);

    const auto input = noise(512 * 12, 2);
    std::vector<float> left(input.size()), right(input.size());
    for (int block = 0; block < 12; ++block)
    {
        // Blocks 0 to 5 run with the pedal on. Switching it off here makes block 6 fade to the dry
        // copy, so the chain's own delay takes over at sample 3584 and must yield input 3284
        // there. An empty delay would give 300 samples of silence. The comparison allows float
        // rounding because the fade back blends two equal signals.
        if (block == 6)
            galdris->parameters.getParameter("engaged")->setValueNotifyingHost(0.0f);
        const size_t start = static_cast<size_t>(block) * 512;
        harness.process(input.data() + start, input.data() + start, 512, left.data() + start, right.data() + start);
    }
    // The swap lands at block 7; from then on chain and dry copy are the same delayed input.
    for (size_t i = 7 * 512; i < input.size(); ++i)
        ASSERT_FLOAT_EQ(left[i], input[i - 300]) << "sample " << i << ": the chain delay must not start empty";
}
} // namespace
