#include "tests/board/TunerDetectorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tuner_test;

// Pure tones across the guitar's range at 48 kHz: below 1000 Hz (a twelfth of the
// decimated rate) the decimated long window decides, above it the full-rate short one.
TEST(TunerDetector, CoarsePeriodOfPureTonesComesFromTheRightStage)
{
    struct Case
    {
        double hz;
        char stage;
    };
    const Case cases[] = {
        { 41.2, 'A' },   { 55.0, 'A' },   { 82.41, 'A' },  { 110.0, 'A' },  { 146.83, 'A' },
        { 196.0, 'A' },  { 246.94, 'A' }, { 329.63, 'A' }, { 440.0, 'A' },  { 659.26, 'A' },
        { 987.77, 'A' }, { 1046.5, 'B' }, { 1318.5, 'B' },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hz);
        TunerDetector detector;
        Tone tone(48000.0);
        pushHops(detector, 12, [&] { return tone.next(c.hz, 0.5); });

        const auto coarse = TunerDetectorTestAccess::coarsePeriod(detector, 0.85);
        ASSERT_TRUE(coarse.found);
        EXPECT_GT(coarse.clarity, 0.99);
        if (c.stage == 'A')
        {
            const auto a = TunerDetectorTestAccess::findA(detector);
            EXPECT_DOUBLE_EQ(coarse.period, a.period / 12000.0);
            EXPECT_NEAR(a.period, 12000.0 / c.hz, 0.05) << "decimated samples";
        }
        else
        {
            const auto b = TunerDetectorTestAccess::findB(detector);
            EXPECT_DOUBLE_EQ(coarse.period, b.period / 48000.0);
            EXPECT_NEAR(b.period, 48000.0 / c.hz, 0.05) << "full-rate samples";
        }
    }
}

// E6 has a period of 9.1 decimated samples, so it is refined at the full rate.
TEST(TunerDetector, HighNotesAreRefinedOnTheFullRateRing)
{
    TunerDetector detector;
    Tone tone(48000.0);
    const auto reading = pushHops(detector, 12, [&] { return tone.next(1318.5, 0.5); });
    const auto coarse = TunerDetectorTestAccess::coarsePeriod(detector, 0.7);
    ASSERT_TRUE(coarse.found);
    EXPECT_LT(coarse.period * 12000.0, 24.0);

    const auto fine = TunerDetectorTestAccess::refine(detector, true, coarse.period * 48000.0);
    ASSERT_TRUE(fine.found);
    EXPECT_GE(fine.clarity, 0.98);
    EXPECT_NEAR(fine.period, 48000.0 / 1318.5, 0.002);
    ASSERT_TRUE(reading.hasPitch);
    EXPECT_NEAR(reading.frequency, 1318.5, 0.05);
}

TEST(TunerDetector, RefinementNeedsEnoughSignalHistory)
{
    // A 2 Hz period needs more samples than the decimated ring holds: not found.
    TunerDetector detector;
    Tone tone(48000.0);
    pushHops(detector, 4, [&] { return tone.next(110.0, 0.5); });
    EXPECT_FALSE(TunerDetectorTestAccess::refine(detector, false, 6000.0).found);
    EXPECT_TRUE(TunerDetectorTestAccess::refine(detector, false, 12000.0 / 110.0).found);
}
} // namespace
