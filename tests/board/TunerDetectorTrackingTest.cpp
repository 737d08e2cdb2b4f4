#include "tests/board/TunerDetectorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace tuner_test;

// A detector locked on a steady tone at 48 kHz (one analysis per 1024 samples, 21.33 ms).
class TunerDetectorTracking : public testing::Test
{
protected:
    void lockOn(double hz, double amplitude = 0.5)
    {
        lockedHz = hz;
        level = amplitude;
        const auto reading = pushHops(detector, 20, [&] { return tone.next(hz, amplitude); });
        ASSERT_TRUE(reading.hasPitch);
        ASSERT_NEAR(reading.note, hzToNote(hz), 0.01);
    }

    TunerReading toneHop(double hz)
    {
        return pushHop(detector, [&] { return tone.next(hz, level); });
    }

    TunerDetector detector;
    Tone tone { 48000.0 };
    double lockedHz = 0.0;
    double level = 0.5;
};

// The DC blocker's own 32 ms decay keeps a loud note's tail above the gate for a few
// analyses, so the note here is quiet (-40 dBFS): its tail is below the gate at once.
TEST_F(TunerDetectorTracking, SilenceBelowTheGateDropsTheLockAtTheNextAnalysis)
{
    for (double hz : { 82.41, 110.0, 440.0, 1318.5 })
    {
        detector.reset();
        lockOn(hz, 0.01);
        const auto reading = pushHop(detector, [] { return 0.0f; });
        EXPECT_FALSE(reading.hasPitch) << hz;
        EXPECT_EQ(reading.nearestNote, -1) << hz;
        EXPECT_EQ(reading.frequency, 0.0f) << hz;
    }
}

// Loud noise after a quiet note: no period is found, and the lock outlives 50 ms of that
// (two analyses) but not the third.
TEST_F(TunerDetectorTracking, NoiseDropsTheLockOnceNoPitchWasSeenFor50Ms)
{
    lockOn(110.0, 0.05);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int analysis = 1; analysis <= 3; ++analysis)
    {
        const auto reading = pushHop(detector, [&] { return noise(random); });
        EXPECT_TRUE(std::isnan(TunerDetectorTestAccess::noteFoundWhileLocked(detector))) << analysis;
        EXPECT_EQ(reading.hasPitch, analysis < 3) << analysis;
    }
}

// The refinement made unreachable: the period is still found, above the gate, but never
// confirmed. 150 ms of holding are seven analyses; the eighth drops the lock.
TEST_F(TunerDetectorTracking, RejectedRefinementHoldsTheLockFor150Ms)
{
    lockOn(110.0);
    auto settings = detector.settings();
    settings.refineMinClarity = 2.0f;
    detector.setSettings(settings);
    for (int analysis = 1; analysis <= 8; ++analysis)
    {
        const auto reading = toneHop(110.0);
        EXPECT_TRUE(TunerDetectorTestAccess::coarsePeriod(detector, settings.holdClarity).found) << analysis;
        EXPECT_EQ(reading.hasPitch, analysis < 8) << analysis;
        if (reading.hasPitch)
        {
            EXPECT_NEAR(reading.note, 45.0, 0.01) << "the held note stays on show";
        }
    }
}

// An octave jump is believed on the fifth consecutive analysis that finds it (more than
// ceil(70 ms / hop) = 4). The first analysis that finds it may come a little after the
// change: the windows still hold the old note.
TEST_F(TunerDetectorTracking, OctaveJumpShowsOnTheFifthAnalysisThatFindsIt)
{
    struct Case
    {
        double fromHz, toHz;
    };
    const Case cases[] = { { 600.0, 1200.0 }, { 110.0, 220.0 }, { 1200.0, 600.0 }, { 220.0, 110.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fromHz << " -> " << c.toHz);
        detector.reset();
        lockOn(c.fromHz);
        const double oldNote = hzToNote(c.fromHz);
        const double newNote = hzToNote(c.toHz);
        int found = 0;
        int shownAt = 0;
        for (int analysis = 1; analysis <= 20 && shownAt == 0; ++analysis)
        {
            const auto reading = toneHop(c.toHz);
            ASSERT_TRUE(reading.hasPitch) << analysis;
            if (std::abs(TunerDetectorTestAccess::noteFoundWhileLocked(detector) - newNote) < 0.1)
                ++found;
            if (std::abs(reading.note - newNote) < 0.1)
                shownAt = found;
            else
                EXPECT_NEAR(reading.note, oldNote, 0.1) << analysis;
        }
        EXPECT_EQ(shownAt, 5);
    }
}

// Beyond 20 cents the smoothing restarts: the reading is the new note as soon as it is
// found. Within 20 cents it glides (median of three, then a 35 ms time constant).
TEST_F(TunerDetectorTracking, JumpsBeyondTwentyCentsRestartTheSmoothing)
{
    struct Case
    {
        double cents;
        bool restarts;
    };
    const Case cases[] = { { 30.0, true }, { -30.0, true }, { 10.0, false }, { -10.0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cents);
        detector.reset();
        lockOn(440.0);
        const double newHz = 440.0 * std::exp2(c.cents / 1200.0);
        int analysis = 1;
        auto reading = toneHop(newHz);
        double found = TunerDetectorTestAccess::noteFoundWhileLocked(detector);
        while (! (std::abs(found - hzToNote(newHz)) < 0.005) && analysis < 6)
        {
            reading = toneHop(newHz);
            found = TunerDetectorTestAccess::noteFoundWhileLocked(detector);
            ++analysis;
        }
        ASSERT_LT(analysis, 6) << "the new note was never found";
        if (c.restarts)
            EXPECT_NEAR(reading.note, found, 1e-4);
        else
            EXPECT_GT(std::abs(reading.note - found), 0.02);
    }
}
} // namespace
