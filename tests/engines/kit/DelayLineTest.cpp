#include "engines/kit/DelayLine.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A line of 684 slots after 1000 writes of 1, 2, 3, ...: read(d) for d >= 1 is 1001 - d, and
// the oldest sample still held (at the write position) is 1000 - 683 = 317.
quorvane::DelayLine filledLine()
{
    quorvane::DelayLine line;
    line.resize(684);
    for (int i = 1; i <= 1000; ++i)
        line.write(static_cast<float>(i));
    return line;
}

TEST(DelayLine, ReadCountsBackFromTheNextWritePosition)
{
    const auto line = filledLine();
    struct Case
    {
        float d;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 317.0f},     // the write position: the oldest sample
        {1.0f, 1000.0f},    // the newest
        {2.0f, 999.0f},
        {1.5f, 999.5f},     // interpolated between the two newest
        {682.0f, 319.0f},   // the longest delay a read allows
        {5000.0f, 319.0f},  // clamped to 682
        {-3.0f, 317.0f},    // negative counts as 0
        {316.25f, 684.75f}, // wraps across the end of the storage
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(line.read(c.d), c.expected) << "d = " << c.d;
}

TEST(DelayLine, InterpolatesAcrossTheStorageEnd)
{
    // Four slots, written 10, 20, 30, 40, 50: storage {50, 20, 30, 40}, next write at 1.
    quorvane::DelayLine line;
    line.resize(4);
    for (float x : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f})
        line.write(x);
    EXPECT_FLOAT_EQ(line.read(1.0f), 50.0f);
    EXPECT_FLOAT_EQ(line.read(1.5f), 45.0f); // slot 3 (40) to slot 0 (50)
    EXPECT_FLOAT_EQ(line.read(2.0f), 40.0f);
}

TEST(DelayLine, ClearAndResizeZeroTheLine)
{
    auto line = filledLine();
    line.clear();
    EXPECT_EQ(line.read(1.0f), 0.0f);
    line.write(7.0f);
    EXPECT_EQ(line.read(1.0f), 7.0f);

    line.resize(10);
    EXPECT_EQ(line.getSize(), 10);
    for (float d = 0.0f; d <= 8.0f; d += 0.5f)
        EXPECT_EQ(line.read(d), 0.0f);
}

TEST(DelayLine, UnsizedLineReadsZeroAndSkipsWrites)
{
    quorvane::DelayLine line;
    line.write(1.0f);
    EXPECT_EQ(line.getSize(), 0);
    EXPECT_EQ(line.read(0.0f), 0.0f);
    EXPECT_EQ(line.read(1.0f), 0.0f);
}

TEST(DelayLine, NanDelayReadsTheOldestSample)
{
    const auto line = filledLine();
    EXPECT_EQ(line.read(std::numeric_limits<float>::quiet_NaN()), 317.0f);
}
} // namespace
