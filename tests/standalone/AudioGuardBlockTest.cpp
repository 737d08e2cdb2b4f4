/*
 * Feeds hand-made input blocks straight into the guard and reads its counters and stale flag back
 * through GuardAccess. No device is opened and no tick is run, so the counters move only through
 * the calls made here. The tests pin down how gaps are measured, when a run of identical blocks
 * raises the flag, what interrupts such a run, and that noting a block does not allocate.
 */
#include "tests/standalone/GuardFixture.h"
#include "tests/support/AllocationGuard.h"

#include <vector>

namespace
{
using namespace quorvane_test;

// One channel of input the test shapes block by block.
struct Block
{
    // A ramp that repeats every 97 samples, so the block is not flat; sample 98, for example, is
    // offset + 1/97. Another offset gives a block that differs in each sample.
    explicit Block(int n, float offset = 0.0f) : samples(static_cast<size_t>(n))
    {
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t>(i)] = offset + static_cast<float>(i % 97) / 97.0f;
    }
    std::vector<float> samples;
    const float* data[1] { nullptr };
    // Points into this same object, so a Block must be used in place and not copied.
    const float* const* pointer = data;
    int size() const { return static_cast<int>(samples.size()); }
    void feed(juce::TovrelStandaloneAudioGuard& guard)
    {
        // Set on each call, so the pointer stays right even if the vector has been resized in
        // between.
        data[0] = samples.data();
        guard.noteAudioBlock(pointer, 1, size());
    }
};

class AudioGuardBlocks : public GuardFixture
{
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        startGuard();
    }
};

TEST_F(AudioGuardBlocks, FirstCallRecordsNoGapAndLaterCallsKeepTheLongest)
{
    Block block(256);
    // The clock is static and keeps its value between tests, so the start is set explicitly. The
    // first block has no predecessor and must not count this value as a gap.
    FakeGuardClock::ticks = 1'000'000;
    block.feed(*guard);
    EXPECT_EQ(GuardAccess::longestGapTicks(*guard), 0);

    for (const juce::int64 step : { 5'000, 12'345, 4'000 })
    {
        FakeGuardClock::ticks += step;
        block.feed(*guard);
    }
    EXPECT_EQ(GuardAccess::longestGapTicks(*guard), 12'345);
    EXPECT_EQ(GuardAccess::callbacks(*guard), 4);
}

TEST_F(AudioGuardBlocks, FlagRisesOnceOnTheFortyFirstIdenticalBlock)
{
    Block block(256);
    for (int i = 0; i < 40; ++i)
        block.feed(*guard);
    // The first block is only remembered; the other 39 are repeats. The flag needs 40 repeats,
    // hence the 41st block.
    EXPECT_EQ(GuardAccess::sameBlockCount(*guard), 39);
    EXPECT_FALSE(GuardAccess::takeStaleFlag(*guard)) << "raised before the 41st block";

    block.feed(*guard);
    EXPECT_TRUE(GuardAccess::takeStaleFlag(*guard));

    // The same run going on does not raise it again ...
    for (int i = 0; i < 100; ++i)
        block.feed(*guard);
    // takeStaleFlag() cleared the flag above, so finding it set here would mean it had been raised
    // again.
    EXPECT_FALSE(GuardAccess::takeStaleFlag(*guard));

    // ... a different block starts a new run that can.
    Block other(256, 0.5f);
    other.feed(*guard);
    EXPECT_EQ(GuardAccess::sameBlockCount(*guard), 0);
    for (int i = 0; i < 40; ++i)
        other.feed(*guard);
    EXPECT_TRUE(GuardAccess::takeStaleFlag(*guard));
}

TEST_F(AudioGuardBlocks, FlatOrMissingInputResetsTheRun)
{
    // A flat block replaces the remembered block, so the run starts over at the next one; missing
    // input keeps it, so the next identical block already counts as a repeat.
    struct Case
    {
        const char* what;
        std::function<void(juce::TovrelStandaloneAudioGuard&)> interrupt;
        // 41 when the block must be remembered afresh before 40 repeats, 40 when the remembered
        // block survived the interruption.
        int blocksUntilStale;
    };
    std::vector<float> constant(256, 0.3f);
    const float* constantChannels[1] = { constant.data() };
    const float* nullChannel[1] = { nullptr };
    const Case cases[] = {
        { "constant block", [&](auto& g) { g.noteAudioBlock(constantChannels, 1, 256); }, 41 },
        { "silence",
          [&](auto& g) {
              std::vector<float> zero(256);
              const float* p[1] = { zero.data() };
              g.noteAudioBlock(p, 1, 256);
          },
          41 },
        { "null input", [](auto& g) { g.noteAudioBlock(nullptr, 2, 256); }, 40 },
        { "null channel 0", [&](auto& g) { g.noteAudioBlock(nullChannel, 1, 256); }, 40 },
        { "no channels", [&](auto& g) { g.noteAudioBlock(constantChannels, 0, 256); }, 40 },
        { "no samples", [&](auto& g) { g.noteAudioBlock(constantChannels, 1, 0); }, 40 },
    };

    for (const auto& c : cases)
    {
        Block block(256);
        // 30 blocks make 29 repeats, enough to have a run to interrupt but too few to raise the
        // flag.
        for (int i = 0; i < 30; ++i)
            block.feed(*guard);
        ASSERT_GT(GuardAccess::sameBlockCount(*guard), 0) << c.what;
        c.interrupt(*guard);
        EXPECT_EQ(GuardAccess::sameBlockCount(*guard), 0) << c.what;

        for (int i = 1; i < c.blocksUntilStale; ++i)
            block.feed(*guard);
        EXPECT_FALSE(GuardAccess::takeStaleFlag(*guard)) << c.what;
        block.feed(*guard);
        EXPECT_TRUE(GuardAccess::takeStaleFlag(*guard)) << c.what;
        // Replaces the remembered block. Without it the next case would continue this run, whose
        // flag has already been raised.
        Block(256, 0.7f).feed(*guard);
    }
}

TEST_F(AudioGuardBlocks, OnlyTheFirst4096SamplesAreCompared)
{
    Block block(6000);
    for (int i = 0; i < 41; ++i)
    {
        block.samples[5000] = static_cast<float>(i); // differs every block, past sample 4096
        block.feed(*guard);
    }
    EXPECT_TRUE(GuardAccess::takeStaleFlag(*guard));
}

TEST_F(AudioGuardBlocks, NotingABlockAllocatesNothing)
{
    Block block(4096);
    // The first block, which the guard has to remember, is fed outside the measured calls.
    block.feed(*guard);
    EXPECT_NO_ALLOCATION(block.feed(*guard));
    EXPECT_NO_ALLOCATION(guard->noteAudioBlock(nullptr, 0, 0));
    // 50 blocks pass the 40th repeat, so raising the flag is covered by the check too.
    EXPECT_NO_ALLOCATION(for (int i = 0; i < 50; ++i) block.feed(*guard));
}
} // namespace
