/*
 * Pins down the model hand-over step by step on a single thread, with installs and audio blocks
 * called in turn so that the order is fixed. An install publishes a model as its group's current
 * one, and a later block picks it up. If another model is playing, the new one warms up beside it
 * before taking over. A replaced model is freed by a later swap on its chain, once no published
 * pointer holds it, and the probe records show when that happened.
 */
#include "tests/galdris/GaldrisProcessorTestFolders.h"
#include "tests/galdris/HandoverTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using galdris::GaldrisEngine;
using galdris::GaldrisProcessor;
using galdris::Slot;
using namespace galdris_test;

using Records = std::vector<std::shared_ptr<ProbeRecord>>;

ProbeSettings amp(float gain = 1.0f)
{
    ProbeSettings s;
    s.gain = gain;
    return s;
}

ProbeSettings cabinet()
{
    ProbeSettings s;
    s.format = "IR";
    return s;
}

struct HandoverFixture : ::testing::Test
{
    // The block size matches the length of left and right, which audioBlock passes on as the
    // number of samples.
    HandoverFixture() { prepareEngine(p, 48000.0, 256); }

    void blocks(int count)
    {
        for (int b = 0; b < count; ++b)
        {
            // audioBlock writes its output over its input, so the buffers are refilled before each
            // block.
            std::fill(left.begin(), left.end(), 0.1f);
            std::fill(right.begin(), right.end(), 0.1f);
            audioBlock(p, left, right);
        }
    }
    // No destroyed model is still published in an in-use pointer of any chain state.
    void expectNothingInUseDestroyed(const Records& records, const char* when)
    {
        // The check goes by address, so call it before a new model could be allocated where a
        // destroyed one lay.
        for (const auto& r : records)
            if (r->destroyed.load())
            {
                for (auto* chain : { &p.engine.first, &p.engine.second, &p.engine.third })
                    for (auto* group : { &chain->amp, &chain->cabinet })
                        EXPECT_FALSE(group->inUse(r->address)) << when;
            }
    }

    // Declared before p, so the folders exist when the processor is built and are removed only
    // after it is gone.
    TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
    const std::thread::id messageThread = std::this_thread::get_id();
};

TEST_F(HandoverFixture, TwoInstallsBeforeAudioFreeTheFirstAndPlayTheSecond)
{
    Records r;
    p.installModels(preparedProbe(p, amp(), r), Slot::amp, nullptr);
    p.installModels(preparedProbe(p, amp(), r), Slot::amp, nullptr);
    EXPECT_TRUE(r[0]->destroyedOn(messageThread)) << "never picked up: retired by the second swap";
    EXPECT_FALSE(r[1]->destroyed.load());
    blocks(2);
    EXPECT_EQ(r[1]->processCalls.load(), 2);
    EXPECT_EQ(p.engine.first.amp.playing.load(), r[1]->address);
}

// Follows four amps through the states playing, incoming, dropped and freed. A model the audio
// side lets go of stays alive until the next swap on the message thread.
TEST_F(HandoverFixture, InstallsDuringAudioNeverFreeAPlayingOrIncomingModel)
{
    Records r;
    p.installModels(preparedProbe(p, amp(), r), Slot::amp, nullptr);
    blocks(2);
    p.installModels(preparedProbe(p, amp(2.0f), r), Slot::amp, nullptr);
    blocks(4); // the second warms up; the first still plays
    p.installModels(preparedProbe(p, amp(3.0f), r), Slot::amp, nullptr);
    EXPECT_FALSE(r[0]->destroyed.load()) << "playing";
    EXPECT_FALSE(r[1]->destroyed.load()) << "incoming until the next block takes the third";
    expectNothingInUseDestroyed(r, "during the warm-up");

    // This block takes the third model as incoming and lets go of the second, but frees nothing.
    // The install that follows does the freeing.
    blocks(1);
    p.installModels(preparedProbe(p, amp(4.0f), r), Slot::amp, nullptr);
    EXPECT_TRUE(r[1]->destroyedOn(messageThread)) << "dropped for the third";
    EXPECT_FALSE(r[2]->destroyed.load()) << "incoming: its warm-up runs";
    EXPECT_FALSE(r[0]->destroyed.load()) << "still playing";
    expectNothingInUseDestroyed(r, "after the fourth install");

    // 30 blocks of 256 samples are 7680 samples, or 160 ms at 48 kHz.
    blocks(30); // the fourth takes over
    // Nothing is put into the cabinet, yet the swap still retires the chain's unused amps: the
    // sweep covers the whole chain, not just the group being changed.
    p.installModels(nullptr, Slot::cabinet, nullptr);
    EXPECT_TRUE(r[0]->destroyedOn(messageThread)) << "a later swap on the same chain frees it";
    EXPECT_TRUE(r[2]->destroyedOn(messageThread));
    EXPECT_FALSE(r[3]->destroyed.load());
}

TEST_F(HandoverFixture, SecondSlotsFillTheSecondAndThirdChainsAndNullEmptiesBoth)
{
    Records r;
    // Built in its own statement because the order in which call arguments are evaluated is not
    // fixed. This way r[0] is surely the second chain's model and r[1] the third's.
    auto second = preparedProbe(p, cabinet(), r);
    p.installModels(std::move(second), Slot::cabinetB, preparedProbe(p, cabinet(), r));
    EXPECT_EQ(p.engine.second.cabinet.current.load(), r[0]->address);
    EXPECT_EQ(p.engine.third.cabinet.current.load(), r[1]->address);
    EXPECT_EQ(p.engine.first.cabinet.current.load(), nullptr);

    // No block has run, so the audio side holds neither model and this same swap frees both.
    p.installModels(nullptr, Slot::cabinetB, nullptr);
    EXPECT_EQ(p.engine.second.cabinet.current.load(), nullptr);
    EXPECT_EQ(p.engine.third.cabinet.current.load(), nullptr);
    EXPECT_TRUE(r[0]->destroyedOn(messageThread));
    EXPECT_TRUE(r[1]->destroyedOn(messageThread));

    second = preparedProbe(p, amp(), r);
    p.installModels(std::move(second), Slot::ampB, preparedProbe(p, amp(), r));
    EXPECT_EQ(p.engine.second.amp.current.load(), r[2]->address);
    EXPECT_EQ(p.engine.third.amp.current.load(), r[3]->address);
    p.installModels(preparedProbe(p, amp(), r), Slot::amp, nullptr);
    EXPECT_EQ(p.engine.first.amp.current.load(), r[4]->address);
    EXPECT_EQ(p.engine.second.amp.current.load(), r[2]->address) << "slot 0 leaves the second chain alone";
}

TEST_F(HandoverFixture, OnlyANewFirstAmpSnapsTheMixAndOutputSmoothers)
{
    p.engine.params.mix = 0.3f;
    p.engine.params.output = 0.75f;
    // The output setting maps 0 to 1 onto -12 to +12 dB: 24 * 0.75 - 12 = 6 dB, a gain of about
    // 1.995.
    const float snappedOutput = std::pow(10.0f, (24.0f * 0.75f - 12.0f) / 20.0f);
    Records r;
    for (const Slot slot : { Slot::cabinet, Slot::ampB, Slot::cabinetB })
    {
        // 1.0 differs from both targets, 0.3 and about 1.995, so an unwanted snap would show. It
        // is set again for each slot to keep the checks independent.
        p.engine.smoothers.mix.value = 1.0f;
        p.engine.smoothers.output.value = 1.0f;
        p.installModels(preparedProbe(p, amp(), r), slot, nullptr);
        EXPECT_EQ(p.engine.smoothers.mix.value, 1.0f) << int(slot);
        EXPECT_EQ(p.engine.smoothers.output.value, 1.0f) << int(slot);
    }
    p.installModels(preparedProbe(p, amp(), r), Slot::amp, nullptr);
    EXPECT_EQ(p.engine.smoothers.mix.value, 0.3f);
    EXPECT_FLOAT_EQ(p.engine.smoothers.output.value, snappedOutput);
}

// The count goes up once per call, not per model or chain: the last install clears an already
// empty slot that spans two chains and still adds one.
TEST_F(HandoverFixture, EveryInstallCountsOneChange)
{
    Records r;
    const int before = p.changeCounter.load();
    p.installModels(preparedProbe(p, amp(), r), Slot::amp, nullptr);
    p.installModels(nullptr, Slot::amp, nullptr);
    p.installModels(nullptr, Slot::cabinetB, nullptr);
    EXPECT_EQ(p.changeCounter.load(), before + 3);
}

// Calls swapModel directly, under the callback lock. With false as the last argument it prepares
// the probe once at the engine's 48000 Hz and 256 samples; with true it leaves that to the caller,
// as preparedProbe users need.
TEST_F(HandoverFixture, SwapModelPreparesForTheChainUnlessToldNotTo)
{
    std::shared_ptr<ProbeRecord> prepared, skipped;
    {
        const juce::ScopedLock lock(p.getCallbackLock());
        GaldrisEngine::swapModel(p.engine.third, p.engine.third.amp, probeModel(amp(), &prepared), false);
        GaldrisEngine::swapModel(p.engine.third, p.engine.third.cabinet, probeModel(cabinet(), &skipped), true);
    }
    EXPECT_EQ(prepared->prepareCalls.load(), 1);
    EXPECT_EQ(prepared->preparedRate.load(), 48000.0);
    EXPECT_EQ(prepared->preparedBlock.load(), 256);
    EXPECT_EQ(skipped->prepareCalls.load(), 0);
}

TEST_F(HandoverFixture, RetiresOnlyWhatNoPublishedPointerHolds)
{
    // The audio thread is in the middle of taking a model: the reservation protects it.
    auto& group = p.engine.first.amp;
    Records r;
    // Outlives the lock's scope, so the retired models can be destroyed after the lock is
    // released.
    std::unique_ptr<GaldrisEngine::RetiredModels> retired;
    {
        const juce::ScopedLock lock(p.getCallbackLock());
        retired = GaldrisEngine::swapModel(p.engine.first, group, preparedProbe(p, amp(), r), true);
        EXPECT_EQ(retired, nullptr) << "nothing to retire: no holder is made";
        group.reading.store(group.current.load());
        retired = GaldrisEngine::swapModel(p.engine.first, group, preparedProbe(p, amp(), r), true);
        EXPECT_EQ(retired, nullptr) << "reserved by the audio thread";
        group.reading.store(nullptr);
        // With the reservation gone and null published, neither r[0], kept back by the previous
        // swap, nor r[1] is held any longer, so both come out in one holder.
        retired = GaldrisEngine::swapModel(p.engine.first, group, nullptr, true);
    }
    ASSERT_NE(retired, nullptr);
    EXPECT_EQ(retired->models.size(), 2u);
    // The holder can be asked for latency and info like a model, and answers with neutral values.
    EXPECT_EQ(retired->latencySamples(), 0);
    EXPECT_TRUE(retired->info().format.isEmpty());
    EXPECT_FALSE(r[0]->destroyed.load());
    // swapModel only hands the models over; they die with the holder, on the thread that drops it.
    retired.reset();
    EXPECT_TRUE(r[0]->destroyedOn(messageThread));
    EXPECT_TRUE(r[1]->destroyedOn(messageThread));
}

TEST_F(HandoverFixture, AudioBlocksAllocateNothingAcrossHandOvers)
{
    // Without counting, a result of zero would prove nothing, so the test skips instead of
    // passing.
    if (! quorvane_test::AllocationGuard::counts())
        GTEST_SKIP() << "allocations are not counted in this build";
    p.engine.params.twoAmps = true;
    p.engine.secondAmpLoaded.store(true);
    Records r;
    for (int round = 0; round < 6; ++round)
    {
        // Six rounds visit slots 0, 1, 2, 3, 0, 1, so the last two replace models that earlier
        // blocks had the chance to pick up.
        const Slot slot = static_cast<Slot>(round % 4);
        const bool second = slot == Slot::ampB || slot == Slot::cabinetB;
        const auto settings = slot == Slot::cabinet || slot == Slot::cabinetB ? cabinet() : amp(1.0f + round);
        p.installModels(preparedProbe(p, settings, r), slot, second ? preparedProbe(p, settings, r) : nullptr);
        // Only the blocks are inside the check; building and installing the probes above may
        // allocate.
        EXPECT_NO_ALLOCATION(blocks(25));
    }
}
} // namespace
