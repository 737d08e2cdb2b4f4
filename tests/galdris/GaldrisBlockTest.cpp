/*
 * Whole blocks of audio run through a GaldrisProcessor here, and the checks read the samples, the
 * peak meter and the engine state that result. A rig builds the processor with its gate off; what
 * a test sets before prepare holds from the start, while later changes may fade in or wait for a
 * warm-up. Blocks are processed in place, so a test that needs its input afterwards keeps a copy.
 * State carries over from block to block, which makes the number and length of earlier calls part
 * of the timing results. The last two tests check plain decisions from tables, without audio.
 */
#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using galdris::Slot;
using galdris_test::BlockRig;
using galdris_test::setPlain;

// Turns round the last two arguments of uniformNoise so that the amplitude can have a default.
// Tests that want unlike channels pass a different seed for each.
std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.3f)
{
    return quorvane_test::uniformNoise(n, amplitude, seed);
}

// Opposite halves mix to mono silence, so the engine's output is 0 and the left output
// reads 0.5 x (1 - engageMix): the cross-fade weight shows through directly.
float engageMixOfBlock(BlockRig& rig, int n, bool bypassed = false)
{
    std::vector<float> left(static_cast<size_t>(n), 0.5f), right(static_cast<size_t>(n), -0.5f);
    rig.process(left, &right, bypassed);
    // The last sample is read, so the result is the weight after all n samples. A left output of
    // 0.184 gives 1 - 0.184 / 0.5 = 0.632.
    return 1.0f - left.back() / 0.5f;
}

// The weight moves exponentially with a time constant of 5 ms, which is 240 samples at 48 kHz. One
// block therefore covers 1 - 1/e = 0.632 of the way, and six blocks cover 1 - e^-6 = 0.9975.
TEST(GaldrisBlock, EngagingFadesInOverFiveMillisecondsAndDisengagingFadesOutThenStopsTheEngine)
{
    BlockRig rig;
    // The switch is set before prepare, which starts the weight at the switch's position. Set
    // afterwards, it would start a fade.
    setPlain(*rig.processor, "engaged", 0.0f);
    rig.prepare(48000.0, 240);
    EXPECT_FLOAT_EQ(engageMixOfBlock(rig, 240), 0.0f) << "prepared disengaged: no fade at the start";

    setPlain(*rig.processor, "engaged", 1.0f);
    EXPECT_NEAR(engageMixOfBlock(rig, 240), 0.632f, 0.002f) << "5 ms";
    for (int block = 0; block < 4; ++block)
        engageMixOfBlock(rig, 240);
    EXPECT_GT(engageMixOfBlock(rig, 240) , 0.99f) << "25 ms and more";

    setPlain(*rig.processor, "engaged", 0.0f);
    EXPECT_NEAR(engageMixOfBlock(rig, 240), 1.0f - 0.632f, 0.002f);
    for (int block = 0; block < 20; ++block)
        engageMixOfBlock(rig, 240);
    // After 22 blocks at most about e^-22 of the weight is left, too little to change a float near
    // 0.5, so exact equality can be asked for.
    EXPECT_EQ(engageMixOfBlock(rig, 240), 0.0f) << "faded out: the dry signal itself";
    EXPECT_FALSE(rig.processor->engine.first.running) << "the engine starts fresh on the next engage";

    // Prepared while engaged: fully on from the first sample.
    setPlain(*rig.processor, "engaged", 1.0f);
    rig.prepare(48000.0, 240);
    // A fade from 0 would have reached only 1 - e^(-16/240) = 0.065 after these 16 samples.
    EXPECT_NEAR(engageMixOfBlock(rig, 16), 1.0f, 1e-6f);
}

// The engaged parameter stays at its default of 1 throughout, so both the fade and the false from
// isEngaged come from the bypassed calls alone.
TEST(GaldrisBlock, HostBypassFadesToDryUntilTheNextOrdinaryBlock)
{
    BlockRig rig;
    rig.prepare(48000.0, 240);
    engageMixOfBlock(rig, 240, true);
    EXPECT_FALSE(rig.processor->isEngaged()) << "during and after the bypassed call";
    for (int block = 0; block < 20; ++block)
        engageMixOfBlock(rig, 240, true);
    EXPECT_EQ(engageMixOfBlock(rig, 240, true), 0.0f);

    EXPECT_NEAR(engageMixOfBlock(rig, 240), 0.632f, 0.002f) << "fades back in on the first ordinary block";
    EXPECT_TRUE(rig.processor->isEngaged());
}

// The model states 300 samples of latency. In a plug-in the dry signal has to be as late as the
// processed one, or the sound would shift in time when the pedal is switched.
TEST(GaldrisBlock, DisengagedOutputIsTheInputStandaloneAndDelayedByTheDryDelayInAPlugin)
{
    for (const int hostLatency : { 0, 1 })
    {
        BlockRig rig(hostLatency);
        rig.processor->installModels(galdris_test::ampModel(300), Slot::amp, nullptr);
        setPlain(*rig.processor, "engaged", 0.0f);
        rig.prepare(48000.0, 256);
        const int delay = rig.processor->dryDelaySamples.load();
        EXPECT_EQ(delay, hostLatency == 1 ? 300 : 0);

        // Blocks longer than the prepared size too.
        const auto input = noise(4096, 3);
        std::vector<float> out;
        // Eight blocks of 512, each twice the prepared size, make up the 4096 samples exactly, so
        // the iterators below stay within the input.
        for (size_t at = 0; at < input.size(); at += 512)
        {
            std::vector<float> left(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at) + 512);
            std::vector<float> right = left;
            rig.process(left, &right);
            ASSERT_EQ(left, right);
            out.insert(out.end(), left.begin(), left.end());
        }
        // The joined blocks are compared as one signal, which also shows up a break at a block
        // border. With a delay of 300, out[299] is still 0 and out[300] is input[0].
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(out[i], i >= static_cast<size_t>(delay) ? input[i - static_cast<size_t>(delay)] : 0.0f)
                << "host latency " << hostLatency << " sample " << i;
    }
}

TEST(GaldrisBlock, APauseLongerThanThreeBlocksAndTwentyMillisecondsAdoptsANewCaptureAtOnce)
{
    // 256 samples at 48 kHz last 5.33 ms, so the threshold is 36 ms.
    struct Case
    {
        double gapMs;
        bool pause;
    };
    // The middle two cases lie 1 ms either side of the threshold, 3 x 5.33 + 20 = 36 ms.
    const Case cases[] = { { 100.0, true }, { 37.0, true }, { 35.0, false }, { 30.0, false } };
    // Static, so that the clock lambda can read it without a capture. It counts nanoseconds, and
    // one block adds 5,333,333 of them.
    static std::int64_t now = 0;
    for (const auto& c : cases)
    {
        BlockRig rig;
        rig.processor->setClockForTesting([] { return now; });
        // With level match on, the doubled gain of the second capture could be evened out and the
        // two captures would sound alike.
        setPlain(*rig.processor, "normalise", 0.0f);
        rig.processor->installModels(galdris_test::ampModel(0, 1.0f), Slot::amp, nullptr);
        rig.prepare(48000.0, 256);

        now = 1'000'000'000;
        auto block = [&]
        {
            std::vector<float> left(256, 0.1f), right(256, 0.1f);
            rig.process(left, &right);
            return left.back();
        };
        for (int i = 0; i < 8; ++i, now += 5'333'333)
            EXPECT_NEAR(block(), 0.1f, 1e-5f);

        rig.processor->installModels(galdris_test::ampModel(0, 2.0f), Slot::amp, nullptr);
        // The loop has already moved the clock one block past the last call, so that block is
        // taken off again. In the 37 ms case the next call then comes 37 ms after the last one,
        // not 42.3 ms.
        now += static_cast<std::int64_t>(c.gapMs * 1e6) - 5'333'333;
        // A running chain warms a new capture up for 100 ms before it is heard.
        EXPECT_NEAR(block(), c.pause ? 0.2f : 0.1f, 1e-5f) << c.gapMs << " ms";
    }
}

TEST(GaldrisBlock, NonFiniteInputGivesFiniteOutputAndAMonoBufferIsBothSides)
{
    BlockRig rig;
    setPlain(*rig.processor, "normalise", 0.0f);
    rig.processor->installModels(galdris_test::ampModel(0, 2.0f), Slot::amp, nullptr);
    rig.prepare(48000.0, 256);

    auto left = noise(256, 4);
    auto right = noise(256, 5);
    left[10] = std::numeric_limits<float>::quiet_NaN();
    right[20] = std::numeric_limits<float>::infinity();
    left[30] = -std::numeric_limits<float>::infinity();
    rig.process(left, &right);
    // Every sample is checked, not just the three that were spoilt, because a stage with memory
    // would carry a NaN on into later ones.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;

    // One channel: inL = inR = channel 0, so the mono mix is the channel itself.
    BlockRig mono;
    setPlain(*mono.processor, "normalise", 0.0f);
    mono.processor->installModels(galdris_test::ampModel(0, 2.0f), Slot::amp, nullptr);
    mono.prepare(48000.0, 256, 1);
    const auto input = noise(256, 6, 0.1f);
    auto channel = input;
    // If the absent right side counted as silence, the mix would be halved and the output would
    // equal the input instead of twice the input.
    mono.process(channel, nullptr);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(channel[i], 2.0f * input[i], 1e-6f) << i;
}

TEST(GaldrisBlock, PeakMeterHoldsTheBlockPeakAndDecaysOverFiftyMilliseconds)
{
    BlockRig rig;
    // Disengaged and without host latency, the output is the input, so the expected peak is known
    // exactly.
    setPlain(*rig.processor, "engaged", 0.0f);
    rig.prepare(48000.0, 480);
    std::vector<float> left(480, 0.0f), right(480, 0.0f);
    // A negative sample on the right only: the meter has to take absolute values and look at both
    // channels.
    right[7] = -0.75f;
    rig.process(left, &right);
    EXPECT_FLOAT_EQ(rig.processor->outputPeak.load(), 0.75f);

    std::fill(right.begin(), right.end(), 0.0f);
    rig.process(left, &right);
    // The block is silent, so the reading is pure decay: 0.75 x e^(-480/2401) = 0.614.
    EXPECT_NEAR(rig.processor->outputPeak.load(), 0.75f * std::exp(-480.0f / (48000.0f * 0.05f + 1.0f)), 1e-6f);
}

TEST(GaldrisBlock, EngagedBlocksAllocateNothing)
{
    BlockRig rig(1);
    rig.processor->installModels(galdris_test::ampModel(40), Slot::amp, nullptr);
    rig.processor->installModels(galdris_test::cabinetModel(10), Slot::cabinet, nullptr);
    rig.prepare(48000.0, 256);
    auto left = noise(256, 7);
    auto right = noise(256, 8);
    for (int block = 0; block < 50; ++block)
    {
        // The switch and the knob change outside the guarded call, so only the processing itself
        // is held to allocating nothing. Blocks 3, 10, 17 and so on are bypassed, which mixes
        // fades with steady blocks.
        if (block == 20)
            setPlain(*rig.processor, "engaged", 0.0f);
        if (block == 35)
            setPlain(*rig.processor, "input", 0.7f);
        EXPECT_NO_ALLOCATION(rig.process(left, &right, block % 7 == 3));
    }
}

TEST(GaldrisBlock, InputLevelMatchAndTheFourSwitchesRestartTheLevelMatchOutputAndMixDoNot)
{
    using Params = galdris::GaldrisEngine::Params;
    struct Case
    {
        const char* what;
        void (*change)(Params&);
        bool restarts;
    };
    const Case cases[] = {
        { "input", [](Params& p) { p.input = 0.6f; }, true },
        { "normalise", [](Params& p) { p.normalise = false; }, true },
        { "cabon", [](Params& p) { p.cabon = false; }, true },
        { "ampon", [](Params& p) { p.ampon = false; }, true },
        { "amponb", [](Params& p) { p.amponb = false; }, true },
        { "cabonb", [](Params& p) { p.cabonb = false; }, true },
        { "output", [](Params& p) { p.output = 0.7f; }, false },
        { "mix", [](Params& p) { p.mix = 0.5f; }, false },
        { "gate", [](Params& p) { p.gate = 2; }, false },
        { "spread", [](Params& p) { p.spread = 0.1f; }, false },
        { "levelb", [](Params& p) { p.levelb = 3.0f; }, false },
    };
    for (const auto& c : cases)
    {
        // Each case changes one field of a default record, so its value must differ from the
        // default or the case would compare equal records.
        Params after;
        c.change(after);
        EXPECT_EQ(galdris::GaldrisProcessor::restartsLevelMatch(Params {}, after), c.restarts) << c.what;
    }
}

TEST(GaldrisBlock, AcceptsMonoOrStereoOutWithTheSameOrAMonoInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },  { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },      { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::stereo(), Set::create5point1(), false },
        { Set::mono(), Set::disabled(), false },
    };
    BlockRig rig;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // JUCE also compares the number of buses, so a disabled bus is added as an entry and not
        // left out.
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(rig.processor->checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}
} // namespace
