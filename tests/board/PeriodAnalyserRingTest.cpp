/*
 * Checks the ring that holds the analyser's input: reads before it is full, reads after it has
 * wrapped, and its state after clear.
 */
#include "board/PeriodAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
TEST(SampleRing, CopyLatestReadsZerosBeforeTheFirstSampleAndWrapsAround)
{
    SampleRing ring;
    ring.prepare(8);
    ring.write(1.0f);
    ring.write(2.0f);
    std::vector<float> out(5, -1.0f);
    ring.copyLatest(out.data(), 5);
    EXPECT_EQ(out, (std::vector<float> { 0, 0, 0, 1, 2 }));

    // Eleven writes into eight places overwrite 1 to 3, while written() goes on counting all of
    // them.
    for (int i = 3; i <= 11; ++i)
        ring.write(static_cast<float>(i));
    std::vector<float> all(8);
    ring.copyLatest(all.data(), 8);
    EXPECT_EQ(all, (std::vector<float> { 4, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ(ring.written(), 11u);
}

TEST(SampleRing, RmsCountsPositionsBeforeTheFirstSampleAsZero)
{
    SampleRing ring;
    ring.prepare(16);
    EXPECT_EQ(ring.rms(4), 0.0);
    ring.write(2.0f);
    ring.write(2.0f);
    EXPECT_DOUBLE_EQ(ring.rms(2), 2.0);
    // Two samples of 2.0 over eight positions give sqrt(8 / 8) = 1.
    EXPECT_DOUBLE_EQ(ring.rms(8), 1.0);
    EXPECT_DOUBLE_EQ(ring.rms(64), ring.rms(16)) << "limited to the ring";
    EXPECT_EQ(ring.rms(0), 0.0);

    ring.clear();
    EXPECT_EQ(ring.written(), 0u);
    EXPECT_EQ(ring.rms(16), 0.0);
}
} // namespace
