#include "tests/board/TunerDetectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tuner_test;

constexpr int standardTuning[] = { 64, 59, 55, 50, 45, 40 };

// At 48 kHz an analysis is 21.33 ms: 250 ms within the tolerance are 12 analyses, 100 ms
// beyond it plus the extra cent are 5.
class TunerDetectorInTune : public testing::Test
{
protected:
    void SetUp() override { detector.setStringNotes(standardTuning, 6); }

    TunerReading hop(double hz) { return pushHop(detector, [&] { return tone.next(hz, 0.5); }); }

    TunerDetector detector;
    Tone tone { 48000.0 };
};

TEST_F(TunerDetectorInTune, SetsAfter250MsWithinOneCent)
{
    int within = 0;
    for (int analysis = 0; analysis < 40; ++analysis)
    {
        const auto reading = hop(110.0);
        if (reading.hasPitch && std::abs(reading.centsFromTarget) <= 1.0f)
            ++within;
        else
            ASSERT_EQ(within, 0) << "the approach to the note is monotonic";
        EXPECT_EQ(reading.inTune, within >= 12) << "analysis " << analysis << ", " << within << " within";
        EXPECT_EQ(reading.inTuneCount, within >= 12 ? 1 : 0);
    }
    EXPECT_GE(within, 20);
}

TEST_F(TunerDetectorInTune, ClearsAfter100MsBeyondTwoCents)
{
    for (int analysis = 0; analysis < 30; ++analysis)
        hop(110.0);
    ASSERT_TRUE(detector.read().inTune);

    // Four cents sharp: the reading glides past 2 cents within a few analyses.
    const double sharp = 110.0 * std::exp2(4.0 / 1200.0);
    int beyond = 0;
    for (int analysis = 0; analysis < 20; ++analysis)
    {
        const auto reading = hop(sharp);
        if (std::abs(reading.centsFromTarget) > 2.0f)
            ++beyond;
        EXPECT_EQ(reading.inTune, beyond < 5) << "analysis " << analysis << ", " << beyond << " beyond";
    }
    EXPECT_GE(beyond, 10);
    EXPECT_EQ(detector.read().inTuneCount, 1);

    // Back within one cent: in tune again after another 250 ms, counted a second time.
    for (int analysis = 0; analysis < 30; ++analysis)
        hop(110.0);
    EXPECT_TRUE(detector.read().inTune);
    EXPECT_EQ(detector.read().inTuneCount, 2);
}

TEST_F(TunerDetectorInTune, SmallWanderWithinTheExtraCentKeepsTheState)
{
    for (int analysis = 0; analysis < 30; ++analysis)
        hop(110.0);
    ASSERT_TRUE(detector.read().inTune);
    const double slightlySharp = 110.0 * std::exp2(1.6 / 1200.0);
    for (int analysis = 0; analysis < 30; ++analysis)
        EXPECT_TRUE(hop(slightlySharp).inTune) << analysis;
}

TEST_F(TunerDetectorInTune, ANewTargetStringClearsTheState)
{
    for (int analysis = 0; analysis < 30; ++analysis)
        hop(110.0);
    ASSERT_TRUE(detector.read().inTune);
    ASSERT_EQ(detector.read().stringNumber, 5);

    // The D string, a fourth up: the first analysis with the new target clears in tune.
    const double d3 = noteToHz(50.0);
    bool sawNewTarget = false;
    for (int analysis = 0; analysis < 8 && ! sawNewTarget; ++analysis)
    {
        const auto reading = hop(d3);
        if (reading.targetNote == 50)
        {
            sawNewTarget = true;
            EXPECT_FALSE(reading.inTune);
            EXPECT_EQ(reading.stringNumber, 4);
        }
    }
    EXPECT_TRUE(sawNewTarget);
}
} // namespace
