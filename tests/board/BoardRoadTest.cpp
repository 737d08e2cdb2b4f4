/*
 * Drives audio through the whole board and checks the order of its stages and the exact shape of
 * its fades. Test adapters replace the pedals where needed: logging ones record which kind ran
 * when, and an inverter turns the chain-switch gain into a visible level. Changes made before
 * prepare are in force from the first sample, whereas changes made after it have to fade, and the
 * tests choose the order accordingly. Input is cleaned first, then passes the pedals and the amp
 * pedal, while the tuner listens ahead of the microphone mute. The last test moves everything at
 * once and counts allocations.
 */
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoardHarness.h"
#include "tests/support/Noise.h"
#include "tests/support/TestAdapters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using quorvane_test::BoardHarness;
using W = juce::AudioProcessor::WrapperType;

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.5f)
{
    return quorvane_test::uniformNoise(n, amplitude, seed);
}

std::vector<float> sine(size_t n, double hz, double rate, float amplitude = 0.5f)
{
    std::vector<float> out(n);
    // The phase is computed in double from the index, so no error builds up over a long signal.
    // Sample 0 is exactly 0, which matters to tests that divide by the input.
    for (size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return out;
}

// Installs logging identity doubles for all eight kinds.
std::vector<quorvane_test::CountingAdapter*> installLoggers(BoardHarness& harness, std::vector<int>& log)
{
    // The board takes ownership of the adapters. These raw pointers hold while the harness lives
    // and the adapters are not replaced, and the log must outlive the adapters that write to it.
    std::vector<quorvane_test::CountingAdapter*> adapters;
    for (int kind = 0; kind < 8; ++kind)
    {
        auto adapter = std::make_unique<quorvane_test::CountingAdapter>();
        adapter->callLog = &log;
        adapter->tag = kind;
        // Taken before the move below, which leaves the local pointer empty.
        adapters.push_back(adapter.get());
        harness.board->setAdapterForTesting(kind, std::move(adapter));
    }
    return adapters;
}

TEST(BoardRoad, NonFiniteInputBecomesSilenceFirst)
{
    BoardHarness harness;
    harness.prepare(48000.0, 64);
    auto input = noise(64, 1);
    input[3] = std::numeric_limits<float>::quiet_NaN();
    input[10] = std::numeric_limits<float>::infinity();
    input[11] = -std::numeric_limits<float>::infinity();
    auto [left, right] = harness.run(input, &input, 64);
    // Exact zeros on both sides: a NaN that got past this point could lodge in a filter or delay
    // and spoil later samples. The finite neighbour at 4 must pass unchanged.
    for (int i : { 3, 10, 11 })
    {
        EXPECT_EQ(left[static_cast<size_t>(i)], 0.0f);
        EXPECT_EQ(right[static_cast<size_t>(i)], 0.0f);
    }
    EXPECT_EQ(left[4], input[4]);
}

TEST(BoardRoad, BypassedBoardPassesMonoInputToBothSidesBitExactly)
{
    BoardHarness harness(W::wrapperType_Undefined);
    // The third argument prepares a single input channel, matched by the null right input in the
    // run.
    harness.prepare(48000.0, 128, 1);
    const auto input = noise(128 * 20, 2, 0.9f);
    auto [left, right] = harness.run(input, nullptr, 128);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
}

TEST(BoardRoad, MasterMutePositionFadesOutAndBack)
{
    BoardHarness harness;
    harness.prepare(48000.0, 100);
    const auto ones = std::vector<float>(2000, 1.0f);
    // At -24 dB the target gain is 0, not the 0.063 that the decibel value would give.
    harness.set("master", -24.0f);
    auto [muted, unused] = harness.run(ones, &ones, 100);
    // 0.995 to the power 1000 is about 0.0067. The distance falls under 1e-4 after some 1838
    // samples, so the gain has come to rest within the 2000 given here.
    EXPECT_LT(muted[999], 0.01f);
    EXPECT_NEAR(muted[0], 0.995f, 1e-6) << "0.995 per sample towards 0";
    EXPECT_EQ(harness.board->masterGainForTesting(), 0.0f) << "at rest once within 1e-4";

    harness.set("master", 0.0f);
    auto [back, unused2] = harness.run(std::vector<float>(3000, 1.0f), nullptr, 100);
    // The way back covers 0.005 of the remaining distance per sample, so the first one is 1 -
    // 0.995.
    EXPECT_NEAR(back[0], 0.005f, 1e-6);
    EXPECT_EQ(harness.board->masterGainForTesting(), 1.0f) << "the gain rests exactly at its target";
    EXPECT_EQ(back[2999], 1.0f);
}

TEST(BoardRoad, AmpPedalSplitsTheChainAroundOverdriveAndFuzz)
{
    BoardHarness harness;
    std::vector<int> log;
    installLoggers(harness, log);
    for (int kind = 0; kind < 8; ++kind)
        harness.set(juce::String(kEngineSpecs[static_cast<size_t>(kind)].id) + "_on", 1.0f);
    // Fuzz, kind 1, stands ahead of overdrive, kind 0, which is last of all.
    harness.setOrder({ 7, 1, 2, 3, 4, 5, 6, 0 });
    harness.board->galdrisProcessor->parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    harness.board->galdrisProcessor->setTestCapture(true, 0, 0);
    harness.prepare(48000.0, 64);

    // Drops whatever was logged before the block under test.
    log.clear();
    const auto input = noise(64, 3);
    harness.run(input, &input, 64);
    // Kinds 1 and 0 run before the amp pedal in their chain order, although 0 stands at the end.
    // The remaining six follow it, again in chain order.
    EXPECT_EQ(log, (std::vector<int> { 1, 0, 7, 2, 3, 4, 5, 6 }));

    // Without the amp pedal one pass runs all eight in chain order.
    harness.board->galdrisProcessor->setTestCapture(false, 0, 0);
    // Preparing again adopts the change of activity at once; without it this run would begin with
    // a chain-switch fade.
    harness.prepare(48000.0, 64);
    log.clear();
    harness.run(input, &input, 64);
    EXPECT_EQ(log, (std::vector<int> { 7, 1, 2, 3, 4, 5, 6, 0 }));
}

TEST(BoardRoad, AKindNamedTwiceRunsOnceAndTheUnnamedKindDrains)
{
    BoardHarness harness;
    std::vector<int> log;
    auto adapters = installLoggers(harness, log);
    harness.set("tolva_on", 1.0f);
    harness.setOrder({ 3, 1, 2, 3, 4, 5, 6, 7 }); // Ravolt stands nowhere, Tolva twice
    harness.prepare(48000.0, 64);
    log.clear();

    const auto input = noise(64, 4);
    auto [left, right] = harness.run(input, &input, 64);
    // Position 0 and position 3 both name kind 3, and a second run in the same block would process
    // the sound twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), 3), 1);
    EXPECT_EQ(log.back(), 0) << "the kind at no position is drained after the passes";
    EXPECT_EQ(left, input) << "identity engines: the drained kind is not heard";
}

// The length of one direction of a chain-switch fade, counted as the float road gives it:
// from the last sample at the start value to the first at the end value. The chain is an
// inverter, so on a unit input out = 1 - 2g.
int fadeSamples(const std::vector<float>& out, size_t from, float start, float end)
{
    // Searches from the given sample. A start level that is not left returns 1 and an end level
    // that is not reached returns a count up to the end of the buffer, so the callers' checks fail
    // in both cases.
    size_t i = from;
    while (i < out.size() && out[i] == start)
        ++i;
    // Signed, because a fade that has moved by sample 0 puts the last start sample at -1.
    const auto lastAtStart = static_cast<long>(i) - 1;
    // Adding up float steps may stop just short of the end value, hence the tolerance.
    while (i < out.size() && std::abs(out[i] - end) > 1e-6f)
        ++i;
    return static_cast<int>(static_cast<long>(i) - lastAtStart);
}

TEST(BoardRoad, ReorderingFadesToDrySwapsAndFadesBack)
{
    BoardHarness harness;
    harness.board->setAdapterForTesting(2, std::make_unique<quorvane_test::InverterAdapter>());
    harness.set("lumiska_on", 1.0f);
    harness.prepare(48000.0, 256);
    const std::vector<float> ones(256 * 8, 1.0f);

    // Kinds 0 and 1 are both bypassed, so swapping them does not alter the sound and the output
    // shows the fade alone.
    harness.setOrder({ 1, 0, 2, 3, 4, 5, 6, 7 });
    auto [left, right] = harness.run(ones, &ones, 256);
    // 4 ms at 48 kHz is 192 samples. Counting from the last sample at rest, with room for float
    // rounding, gives 193 give or take one.
    const int out = fadeSamples(left, 0, -1.0f, 1.0f);
    EXPECT_NEAR(out, 193, 1) << "4 ms to the dry copy";
    EXPECT_EQ(left[255], 1.0f) << "the rest of the block stays dry";

    // The fade out ends inside the first block of 256, but the new order waits for the next block.
    size_t swap = 256; // the swap happens at the start of the next block
    EXPECT_NEAR(fadeSamples(left, swap, 1.0f, -1.0f), 193, 1) << "4 ms back";
    EXPECT_EQ(left.back(), -1.0f);
    EXPECT_EQ(harness.board->chainSwitchForTesting().currentOrder[0], 1);
    EXPECT_EQ(harness.board->chainSwitchForTesting().step, 0.0f);
}

TEST(BoardRoad, AmpPedalActivityChangeFadesLikeAReorder)
{
    BoardHarness harness;
    harness.board->setAdapterForTesting(2, std::make_unique<quorvane_test::InverterAdapter>());
    harness.set("lumiska_on", 1.0f);
    // Switched on before prepare but without a capture, so the pedal becomes active just when the
    // capture arrives below. Zero latency keeps delays out of the picture.
    harness.board->galdrisProcessor->parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    harness.prepare(48000.0, 256);

    harness.board->galdrisProcessor->setTestCapture(true, 0, 0);
    const std::vector<float> ones(256 * 4, 1.0f);
    auto [left, right] = harness.run(ones, &ones, 256);
    EXPECT_NEAR(fadeSamples(left, 0, -1.0f, 1.0f), 193, 1);
    EXPECT_NEAR(fadeSamples(left, 256, 1.0f, -1.0f), 193, 1);
    EXPECT_TRUE(harness.board->chainSwitchForTesting().currentAmp);
}

TEST(BoardRoad, BuiltInMicrophoneMutesTheOutputButNotTheTuner)
{
    BoardHarness harness(W::wrapperType_Standalone);
    harness.set("dorne_on", 1.0f);
    harness.board->setBuiltInMic(true);
    // The strings as MIDI notes, highest first. The 110 Hz tone is note 45, the fifth entry.
    harness.board->tunerForTesting().setStringNotes(std::array<int, 6> { 64, 59, 55, 50, 45, 40 }.data(), 6);
    harness.prepare(48000.0, 512);
    harness.board->setTunerActive(true);

    const auto tone = sine(48000, 110.0, 48000.0);
    auto [left, right] = harness.run(tone, &tone, 512);
    // The pedals still run on the silenced input; a fuzz's settling offset is all that is left.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_LT(std::abs(left[i]), 1e-6f) << i;
    // The open tuner mutes too, but over several milliseconds. The output above is silent from the
    // first samples, so that silence comes from the microphone mute, and the tuner must be reading
    // the signal ahead of it.
    const auto reading = harness.board->tunerForTesting().read();
    EXPECT_TRUE(reading.hasPitch) << "the tuner heard the input";
    EXPECT_NEAR(reading.frequency, 110.0, 0.5);
}

TEST(BoardRoad, OpeningTheTunerMutesWithAFiveMillisecondPoleAndRestartsTheDetectorOnce)
{
    BoardHarness harness;
    harness.board->tunerForTesting().setStringNotes(std::array<int, 6> { 64, 59, 55, 50, 45, 40 }.data(), 6);
    harness.prepare(48000.0, 512);
    const auto tone = sine(48000, 110.0, 48000.0);

    harness.board->setTunerActive(true);
    auto [left, right] = harness.run(tone, &tone, 512);
    // A one-pole of 5 ms: the gain after i samples is c^i, until it snaps to 0.
    const float c = std::exp(-1.0f / (48000.0f * 0.005f));
    // Uses sample 1 because the tone is 0 at sample 0. With c about 0.99584 the ratio is about
    // 0.9917.
    EXPECT_NEAR(left[1] / tone[1], c * c, 1e-5);
    EXPECT_EQ(harness.board->tunerMuteGainForTesting(), 0.0f);
    EXPECT_EQ(left.back(), 0.0f);
    EXPECT_TRUE(harness.board->tunerForTesting().read().hasPitch);

    harness.board->setTunerActive(false);
    // No block runs between closing and opening, so the audio side would see the tuner open both
    // times; it has to notice the reopening by other means than that flag.
    harness.board->setTunerActive(true); // reopening: a new generation
    std::vector<float> l(16), r(16);
    // 16 samples are a small part of the 436 in one period of 110 Hz, so a pitch reported now
    // could only be left over from before.
    harness.process(tone.data(), tone.data(), 16, l.data(), r.data());
    EXPECT_FALSE(harness.board->tunerForTesting().read().hasPitch) << "restarted on reopening";
    harness.run(tone, &tone, 512);
    EXPECT_TRUE(harness.board->tunerForTesting().read().hasPitch) << "restarted once, not every block";

    harness.board->setTunerActive(false);
    auto [after, unused] = harness.run(tone, &tone, 512);
    EXPECT_EQ(harness.board->tunerMuteGainForTesting(), 1.0f);
    EXPECT_EQ(after.back(), tone.back());
}

TEST(BoardRoad, StandaloneLimiterHoldsTheCeilingAndPluginsAreNotLimited)
{
    std::vector<float> square(48000);
    // Alternates between 4 and -4 every 50 samples, far above full scale.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = ((i / 50) % 2 == 0 ? 1.0f : -1.0f) * 4.0f;

    BoardHarness standalone(W::wrapperType_Standalone);
    standalone.prepare(48000.0, 512);
    auto [limited, unused] = standalone.run(square, &square, 512);
    // Checked from the first sample, so the limiter may not let even the opening edge through.
    for (float x : limited)
        ASSERT_LE(std::abs(x), 0.98f);

    BoardHarness plugin(W::wrapperType_VST3);
    plugin.prepare(48000.0, 512);
    auto [loud, unused2] = plugin.run(square, &square, 512);
    // Bit-exact, with the peaks of 4 intact: levels above 1 are left to the host.
    EXPECT_EQ(loud, square);
}

TEST(BoardRoad, AllocatesNothingWithEverythingMoving)
{
    BoardHarness harness(W::wrapperType_VST3);
    for (int kind = 0; kind < 8; ++kind)
        harness.set(juce::String(kEngineSpecs[static_cast<size_t>(kind)].id) + "_on", 1.0f);
    harness.board->galdrisProcessor->parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    harness.board->galdrisProcessor->setTestCapture(true, 100, 100);
    harness.prepare(48000.0, 64);
    harness.board->setBuiltInMic(true);

    const auto input = noise(64, 5);
    std::int64_t allocations = 0;
    // The fixed seed repeats the same sequence of positions on every run.
    std::mt19937 random(9);
    for (int block = 0; block < 3000; ++block)
    {
        // The intervals 97, 131, 173 and 211 are primes, so the changes overlap in shifting
        // combinations. A random kind at a random position also produces chains that name a kind
        // twice and leave another out.
        if (block % 97 == 0)
            harness.set("pos" + juce::String(random() % 8), static_cast<float>(random() % 8));
        if (block % 131 == 0)
            harness.board->setTunerActive(block % 262 == 0);
        if (block % 211 == 0)
            harness.set("master", block % 422 == 0 ? -24.0f : 3.0f);
        if (block % 173 == 0)
            harness.set("dorne_on", block % 346 == 0 ? 0.0f : 1.0f);
        // Loads a capture at blocks 0, 1000 and 2000 and removes it at 500, 1500 and 2500. The dry
        // delay differs from the latency and moves as well: 50 at block 0, 56 at block 1000.
        if (block % 500 == 0)
            harness.board->galdrisProcessor->setTestCapture(block % 1000 == 0, 100, 50 + block % 7);

        // processBlock works in place, so the input is copied in again for every block.
        harness.buffer.copyFrom(0, 0, input.data(), 64);
        harness.buffer.copyFrom(1, 0, input.data(), 64);
        // Created after the setters and copies, so what they allocate is not counted; the rule
        // applies to processBlock alone.
        quorvane_test::AllocationGuard guard;
        harness.board->processBlock(harness.buffer, harness.midi);
        allocations += guard.count();
    }
    EXPECT_NO_ALLOCATIONS(allocations);
}
} // namespace
