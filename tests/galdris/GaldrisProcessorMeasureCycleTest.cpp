/*
 * Runs a processor through its measurement cycle: a loaded amp is first measured on a built-in
 * phrase, then again on the audio that has passed through processBlock. Results come back through
 * the message loop into the engine's pending record, so the tests wait by pumping messages and
 * then compare applied() and pending() with values taken beforehand. A Board supplies a prepared
 * processor with its own folders; play() and rendered() stand in for the host's audio calls. The
 * last test times how quickly a processor can be destroyed while a job runs.
 */
#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Sanitized.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
using galdris::ChainMeasurement;
using galdris::GaldrisProcessor;

// The boards run at 48 kHz, so a capture written at another rate has to be resampled, which gives
// the amp a latency of its own.
juce::File identityCapture(const std::string& name, double rate = 48000.0)
{
    return juce::File(model_files::writeJson(name, model_files::identityNam(rate)).string());
}

// Counts results handed to the engine, read under its pending lock. measurementGeneration() counts
// requests instead: a request answered in two passes raises this number by two and that one by
// one.
std::int64_t applied(GaldrisProcessor& p)
{
    p.engine.lockPending();
    const auto n = p.engine.measureGeneration;
    p.engine.unlockPending();
    return n;
}

// Copies the whole record under the lock, so its fields belong to one result even if another
// arrives right after.
ChainMeasurement pending(GaldrisProcessor& p)
{
    p.engine.lockPending();
    const auto m = p.engine.pendingMeasurement;
    p.engine.unlockPending();
    return m;
}

// A measurement renders seconds of audio through the capture; a sanitizer on a loaded machine
// makes that several times slower.
constexpr int measureWaitMs = quorvane_test::sanitizedOr(10000, 40000);

void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Seconds of noise (or silence) through the processor's own blocks.
void play(GaldrisProcessor& p, double seconds, float level)
{
    // The generator lives on between calls, so a second call continues the noise instead of
    // repeating it.
    static std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-level, level);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // Rounds up to whole blocks: 3.5 s is 168000 samples, which takes 329 blocks or 168448
    // samples. No messages are dispatched between blocks, so a caller that pumps afterwards has
    // the full stretch behind it.
    for (int done = 0; done < static_cast<int>(seconds * 48000.0); done += 512)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample(0, i, level > 0.0f ? noise(random) : 0.0f);
        buffer.copyFrom(1, 0, buffer, 0, 0, 512);
        p.processBlock(buffer, midi);
    }
}

// Renders the signal (on both inputs) through the processor's own blocks.
std::vector<std::vector<float>> rendered(GaldrisProcessor& p, const std::vector<float>& signal)
{
    // Blocks that don't fill 512 samples are skipped and stay zero in the result. A signal of
    // 48000 samples gives 93 blocks, so its last 384 output samples are zero.
    std::vector<std::vector<float>> out(2, std::vector<float>(signal.size()));
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (std::size_t at = 0; at + 512 <= signal.size(); at += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, signal.data() + at, 512);
        // The block is processed in place, so the output must be copied out before the next round
        // overwrites the buffer.
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(buffer.getReadPointer(ch), 512, out[static_cast<std::size_t>(ch)].begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

// A short decaying cabinet at 48 kHz, scaled.
juce::File cabinet(const std::string& name, float gain)
{
    // The 200 taps fall to about 0.26 % of the gain, and the remaining 824 stay zero. Each third
    // tap is positive at full size and the two after it are negative at 0.4 of it (for a positive
    // gain).
    std::vector<float> ir(1024, 0.0f);
    for (int i = 0; i < 200; ++i)
        ir[static_cast<std::size_t>(i)] = gain * std::exp(-0.03f * static_cast<float>(i)) * (i % 3 == 0 ? 1.0f : -0.4f);
    return juce::File(model_files::writeWav(name, { ir }, 48000.0).string());
}

// The folders come before the processor on purpose: they set the environment variables that its
// construction reads, and as members are destroyed in reverse, the processor is gone before its
// folders are deleted.
struct Board
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;

    explicit Board(bool plugin = false)
    {
        // Overrides the wrapper type, which says nothing useful in a test: 1 makes the processor
        // report its latency, 0 keeps it from doing so.
        p.hostLatency = plugin ? 1 : 0;
        p.prepareToPlay(48000.0, 512);
    }
    // Loads slot 0 and waits for the measurement on the test phrase.
    void loadAndMeasurePhrase(const juce::File& capture)
    {
        // Taken before the load, so a fast result can't slip past the comparison. The running
        // timer is the sign that the processor now waits for playing.
        const auto before = applied(p);
        ASSERT_TRUE(p.loadSlotFile(0, capture));
        ASSERT_TRUE(quorvane_test::pumpUntil([&] { return applied(p) > before && p.isMeasureTimerRunning(); }, measureWaitMs));
    }
};

TEST(GaldrisProcessorMeasureCycle, ThePhraseFirstThenPlayingInTwoPassesWhenTheLastSecondsQualify)
{
    Board board;
    auto& p = board.p;
    board.loadAndMeasurePhrase(identityCapture("cycle.nam"));
    EXPECT_FALSE(p.isMeasured()) << "measured on the phrase only";
    EXPECT_TRUE(pending(p).valid);

    const int generation = p.measurementGeneration();
    const auto before = applied(p);
    // Longer than the 2.5 s window, so both the window and the longer history hold noise and each
    // gets its own pass.
    play(p, 3.5, 0.1f);
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return p.isMeasured(); }, measureWaitMs));
    EXPECT_FALSE(p.isMeasureTimerRunning());
    EXPECT_TRUE(pending(p).fromPlaying);
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return applied(p) >= before + 2; }, measureWaitMs));
    // Outlasts the one-second timer, so a surplus tick would have its chance to raise the count
    // before the exact comparison.
    pump(1200);
    EXPECT_EQ(applied(p), before + 2) << "the last 2.5 s, then the whole history";
    EXPECT_EQ(p.measurementGeneration(), generation + 1) << "the follow-up keeps the tick's generation";
}

TEST(GaldrisProcessorMeasureCycle, OnePassWhenOnlyTheHistoryQualifies)
{
    Board board;
    auto& p = board.p;
    board.loadAndMeasurePhrase(identityCapture("history.nam"));
    const auto before = applied(p);
    play(p, 3.5, 0.1f);
    // The silence covers the whole 2.5 s window, while the noise before it still lies within the
    // 6.5 s played. Only the pass over the history can qualify.
    play(p, 3.0, 0.0f); // the last 2.5 s are silent
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return p.isMeasured(); }, measureWaitMs));
    pump(1200);
    EXPECT_EQ(applied(p), before + 1);
}

TEST(GaldrisProcessorMeasureCycle, ClearingTheAmpAppliesTheDefaultAndStopsTheTimer)
{
    Board board;
    auto& p = board.p;
    board.loadAndMeasurePhrase(identityCapture("clear.nam"));
    p.clearSlot(0);
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return ! p.isMeasureTimerRunning(); }, 5000));
    pump(100);
    const auto m = pending(p);
    EXPECT_FALSE(m.valid);
    EXPECT_EQ(m.lag, 0);
    EXPECT_FALSE(p.isMeasured());
}

TEST(GaldrisProcessorMeasureCycle, AnInvalidResultOnPlayingIsNoMeasurementAndIsNotRetried)
{
    Board board;
    auto& p = board.p;
    board.loadAndMeasurePhrase(identityCapture("invalid.nam"));
    // Handed straight to measureDone(), without a job. The lag of 17 is a marker: had the record
    // been applied as it came, pending() would show 17 and not the default's 0. As it claims to
    // come from playing, the timer stops too.
    ChainMeasurement failed;
    failed.fromPlaying = true;
    failed.lag = 17;
    p.measureDone(p.measurementGeneration(), failed);
    EXPECT_FALSE(p.isMeasured());
    EXPECT_FALSE(p.isMeasureTimerRunning());
    EXPECT_EQ(pending(p).lag, 0) << "the default record is applied";
}

TEST(GaldrisProcessorMeasureCycle, ALoadDuringAJobDropsTheOldResult)
{
    Board board;
    auto& p = board.p;
    board.loadAndMeasurePhrase(identityCapture("first.nam"));
    const int old = p.measurementGeneration();
    std::atomic<bool> release { false };
    // A job under the old generation that holds its result back until released. Its lag of -9
    // marks it, and since it claims to be valid and from playing, accepting it would also turn
    // isMeasured() true.
    p.launchMeasureJob(old,
                       [&](const std::atomic<bool>&)
                       {
                           while (! release.load())
                               std::this_thread::yield();
                           ChainMeasurement m;
                           m.valid = true;
                           m.fromPlaying = true;
                           m.lag = -9;
                           return m;
                       });
    ASSERT_TRUE(p.loadSlotFile(0, identityCapture("second.nam")));
    pump(50); // the load's measurement request
    // The job may finish only once a newer request exists; released earlier, its result would
    // still be current and rightly applied.
    ASSERT_GT(p.measurementGeneration(), old);
    release = true;
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return p.isMeasureTimerRunning() && pending(p).valid; }, measureWaitMs));
    pump(200);
    EXPECT_NE(pending(p).lag, -9);
    EXPECT_FALSE(p.isMeasured());
}

TEST(GaldrisProcessorMeasureCycle, AResampledCaptureWithItsAmpOffIsMeasuredAsTheDelayItIs)
{
    Board board(true);
    auto& p = board.p;
    p.parameters.getParameter("ampon")->setValueNotifyingHost(0.0f);
    board.loadAndMeasurePhrase(identityCapture("resampled.nam", 44100.0));
    // The lag is the amp's latency with a minus sign, evened out on the B side alone. A latency of
    // 20 samples, for example, must give lag -20, delayA 0 and delayB 20.
    const int latency = p.latencyInputs().ampLatency;
    ASSERT_GT(latency, 0);
    ASSERT_LE(latency, 144);
    const auto m = pending(p);
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.lag, -latency);
    EXPECT_EQ(m.delayA, 0);
    EXPECT_EQ(m.delayB, latency);
}

TEST(GaldrisProcessorMeasureCycle, AMeasuredInvertedHalfGainSecondCabinetSumsLikeIdenticalChains)
{
    // Two boards play "Two amps" at spread 0 with the same amp twice; one second cabinet is
    // the first inverted at half gain. Once measured and applied, the two sound alike.
    const auto amp = identityCapture("spread0.nam");
    const auto base = cabinet("spread0-base.wav", 0.5f);
    const auto inverted = cabinet("spread0-inverted.wav", -0.25f);
    Board same, flipped;
    for (auto* board : { &same, &flipped })
    {
        auto& p = board->p;
        ASSERT_TRUE(p.loadSlotFile(0, amp));
        ASSERT_TRUE(p.loadSlotFile(1, base));
        ASSERT_TRUE(p.loadSlotFile(2, amp));
        ASSERT_TRUE(p.loadSlotFile(3, board == &same ? base : inverted));
        for (const auto& [id, value] : { std::pair { "engaged", 1.0f }, { "second", 1.0f }, { "spread", 0.0f } })
            p.parameters.getParameter(id)->setValueNotifyingHost(p.parameters.getParameter(id)->convertTo0to1(value));
        // Lets the requests caused by the loads and parameter changes go out first, so the
        // explicit refresh below is the newest one and measures the finished setup.
        pump(50); // the changes' own measurement request
        const auto before = applied(p);
        p.refreshMeasure();
        ASSERT_TRUE(quorvane_test::pumpUntil([&] { return applied(p) > before; }, measureWaitMs));
        ASSERT_TRUE(pending(p).valid);
    }
    const auto m = pending(flipped.p);
    // The second cabinet has gain -0.25 against 0.5 in the first, so the match is a sign of -1 and
    // a ratio of 0.5 / 0.25 = 2. Applied together they turn -0.25 back into 0.5. Both start at
    // sample 0, hence no lag.
    EXPECT_EQ(m.polarity, -1.0f);
    EXPECT_NEAR(m.levelRatio, 2.0f, 1e-3f);
    EXPECT_EQ(m.lag, 0);
    EXPECT_EQ(pending(same.p).polarity, 1.0f);

    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> signal(48000);
    for (auto& x : signal)
        x = noise(random);
    const auto expected = rendered(same.p, signal);
    const auto actual = rendered(flipped.p, signal);
    float worst = 0.0f, peak = 0.0f;
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (std::size_t i = 9600; i < signal.size(); ++i) // past the level match's start
        {
            worst = std::max(worst, std::abs(actual[ch][i] - expected[ch][i]));
            peak = std::max(peak, std::abs(expected[ch][i]));
        }
    // Two silent boards would agree perfectly, so the comparison below means something only if
    // there is sound.
    EXPECT_GT(peak, 0.02f) << "the boards play";
    EXPECT_LE(worst, 1e-4f);
}
} // namespace

namespace
{
TEST(GaldrisProcessorMeasureConcurrent, DestroyingDuringAJobOnEightSecondsReturnsPromptly)
{
    galdris_test::TemporaryGaldrisFolders folders;
    const auto capture = identityCapture("destroy.nam");
    std::mt19937 random(21);
    // Random waits up to 300 ms let the destruction meet the job at different stages over the 20
    // rounds.
    std::uniform_int_distribution<int> moment(0, 300);
    double longestMs = 0.0;
    for (int round = 0; round < 20; ++round)
    {
        auto p = std::make_unique<GaldrisProcessor>();
        p->prepareToPlay(48000.0, 512);
        ASSERT_TRUE(p->loadSlotFile(0, capture));
        play(*p, 8.0, 0.1f);
        p->refreshMeasure(); // measures the last 2.5 s, then the whole 8 s history
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        // Only the destruction is timed; playing and waiting are left out. The slowest round
        // decides.
        const auto begin = std::chrono::steady_clock::now();
        p.reset();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        pump(5); // a late result finds the processor gone and changes nothing
    }
    std::printf("longest destruction during a measurement: %.1f ms\n", longestMs);
    // The job looks at its stop flag between 512-sample blocks; an instrumented build on a loaded
    // machine renders those blocks many times slower, so it is held to a wider bound (still well
    // short of the whole job, which can take over ten seconds there).
    EXPECT_LT(longestMs, quorvane_test::sanitizedOr(200.0, 5000.0));
}
} // namespace
