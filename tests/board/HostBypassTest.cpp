/*
 * Checks two board behaviours: that the bypassed path is a pure delay equal to the reported
 * latency, and that text typed for the master parameter becomes the right value. The first test
 * feeds noise through the harness block by block, collects both output channels and compares them
 * with the shifted input. The second needs no audio.
 */
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoardHarness.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>


namespace
{
TEST(HostBypass, BypassedBoardPlaysTheInputDelayedByItsLatencyOnBothSides)
{
    quorvane_test::BoardHarness harness(juce::AudioProcessor::wrapperType_VST3);
    harness.board->galdrisProcessor->setTestCapture(true, 300, 300);
    // 300 samples is more than one 256-sample block, so the delay must carry audio across block
    // boundaries: input sample 0 leaves at index 44 of the second block.
    ASSERT_EQ(harness.board->getLatencySamples(), 300);
    harness.prepare(48000.0, 256, 1);

    const std::vector<float> input = quorvane_test::uniformNoise(256 * 10, 1.0f, 8);

    std::vector<float> left(input.size()), right(input.size());
    std::int64_t allocations = 0;
    for (size_t start = 0; start < input.size(); start += 256)
    {
        harness.buffer.copyFrom(0, 0, input.data() + start, 256);
        // The buffer still holds the previous output. With channel 1 cleared, the right side can
        // match only if the board fills it from the left input.
        harness.buffer.clear(1, 0, 256);
        quorvane_test::AllocationGuard guard;
        harness.board->processBlockBypassed(harness.buffer, harness.midi);
        allocations += guard.count();
        std::copy_n(harness.buffer.getReadPointer(0), 256, left.begin() + static_cast<long>(start));
        std::copy_n(harness.buffer.getReadPointer(1), 256, right.begin() + static_cast<long>(start));
    }
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float expected = i >= 300 ? input[i - 300] : 0.0f;
        ASSERT_EQ(left[i], expected) << i;
        ASSERT_EQ(right[i], expected) << i;
    }
    EXPECT_NO_ALLOCATIONS(allocations);
}

TEST(MasterText, TypingMuteMeansTheLowestPosition)
{
    auto board = quorvane_test::makeStandaloneBoard();
    auto* master = board->parameters.getParameter("master");
    // Neither letter case nor surrounding spaces may matter.
    for (const char* text : { "MUTE", "mute", " Mute " })
        EXPECT_EQ(master->convertFrom0to1(master->getValueForText(text)), -24.0f) << text;
    EXPECT_NEAR(master->convertFrom0to1(master->getValueForText("-6.0 dB")), -6.0f, 1e-4);
    EXPECT_NEAR(master->convertFrom0to1(master->getValueForText("0.0 dB")), 0.0f, 1e-4);
}
} // namespace
