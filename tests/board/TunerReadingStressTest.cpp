/*
 * One thread publishes readings without a break while the test thread copies them over a million
 * turns, and no copy may mix two publications or go back to an earlier one. Each reading is
 * computed from a single counter, so the reader can rebuild what it should have seen from
 * analysisCount alone, with no shared record of what was written. The done flag stops the writer,
 * which is joined before the results are checked and before the detector goes out of scope.
 */
#include "tests/board/TunerDetectorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Every field of publication i is derived from i, so a copy mixing two publications shows.
TunerReading numbered(std::uint32_t i)
{
    TunerReading r;
    // The modulus keeps f below one million, where f, f + 0.5 and 2 * f are all exact as floats,
    // so whole() can compare with == and needs no tolerance.
    const auto f = static_cast<float>(i % 1000000u);
    r.hasPitch = (i & 1u) != 0;
    r.frequency = f;
    r.note = f + 0.5f;
    r.nearestNote = static_cast<std::int32_t>(i);
    r.centsFromNearest = -f;
    r.targetNote = static_cast<std::int32_t>(i) + 1;
    r.stringNumber = static_cast<std::int32_t>(i % 8u);
    r.centsFromTarget = 2.0f * f;
    r.clarity = f;
    r.inTune = (i & 1u) == 0;
    r.inTuneCount = static_cast<std::int32_t>(i) * 3;
    r.analysisCount = i;
    return r;
}

bool whole(const TunerReading& r)
{
    const auto expected = numbered(static_cast<std::uint32_t>(r.analysisCount));
    return r.hasPitch == expected.hasPitch && r.frequency == expected.frequency && r.note == expected.note
           && r.nearestNote == expected.nearestNote && r.centsFromNearest == expected.centsFromNearest
           && r.targetNote == expected.targetNote && r.stringNumber == expected.stringNumber
           && r.centsFromTarget == expected.centsFromTarget && r.clarity == expected.clarity
           && r.inTune == expected.inTune && r.inTuneCount == expected.inTuneCount;
}

TEST(TunerReadingStress, ReaderNeverSeesAMixedReading)
{
    TunerDetector detector;
    // Publication 0 goes in before the writer starts, so even the first read finds a numbered
    // reading that whole() can check.
    TunerDetectorTestAccess::publish(detector, numbered(0));
    std::atomic<bool> done { false };
    std::atomic<std::uint32_t> published { 0 };
    std::thread writer(
        [&]
        {
            for (std::uint32_t i = 1; ! done.load(std::memory_order_relaxed); ++i)
            {
                TunerDetectorTestAccess::publish(detector, numbered(i));
                published.store(i, std::memory_order_relaxed);
                // Far more often than the real one (every 21 ms), but with gaps a reader
                // can fit into; back to back it would starve them.
                for (int pause = 0; pause < 64 && ! done.load(std::memory_order_relaxed); ++pause)
                {
                }
            }
        });

    int mixed = 0;
    int whole_reads = 0;
    std::uint64_t latest = 0;
    bool wentBackwards = false;
    for (int i = 0; i < 1000000; ++i)
    {
        TunerReading r;
        // Even turns use tryRead, which may fail and is then skipped; odd turns use read, which
        // counts every time. That gives the lower bound of 500000 reads checked at the end.
        if ((i & 1) == 0)
        {
            if (! detector.tryRead(r))
                continue;
        }
        else
        {
            r = detector.read();
        }
        ++whole_reads;
        if (! whole(r))
            ++mixed;
        // An equal count is allowed, since the reader may copy the same publication twice.
        wentBackwards = wentBackwards || r.analysisCount < latest;
        latest = r.analysisCount;
    }
    done.store(true);
    writer.join();

    EXPECT_EQ(mixed, 0);
    EXPECT_FALSE(wentBackwards);
    EXPECT_GE(whole_reads, 500000);
    // Shows that the writer got to run; otherwise the reads could all have been publication 0.
    EXPECT_GT(published.load(), 0u);
}
} // namespace
