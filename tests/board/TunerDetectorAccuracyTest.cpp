#include "tests/board/TunerDetectorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tuner_test;

constexpr int standardTuning[] = { 64, 59, 55, 50, 45, 40 }; // highest string first

// The windows reach back up to 170 ms, and the note onset lies in them for a while after
// the first lock (the low E reads up to 3.5 cents off in its first 100 ms), so accuracy is
// judged once the readings have settled: from the 15th analysis after lock (320 ms) on.
constexpr int settledAfter = 15;
constexpr int judged = 45;

struct Worst
{
    int lockedAt = -1;
    double cents = 0.0;
    bool lostLock = false;
};

Worst worstCentsAfterLock(double stringNote, double detuneCents, const std::function<float()>& source)
{
    TunerDetector detector;
    detector.setStringNotes(standardTuning, 6);
    Worst worst;
    for (int hop = 0; hop < 120 && (worst.lockedAt < 0 || hop < worst.lockedAt + settledAfter + judged); ++hop)
    {
        const auto reading = pushHop(detector, source);
        if (reading.hasPitch && worst.lockedAt < 0)
            worst.lockedAt = hop;
        if (worst.lockedAt < 0 || hop < worst.lockedAt + settledAfter)
            continue;
        worst.lostLock = worst.lostLock || ! reading.hasPitch || reading.targetNote != stringNote;
        worst.cents = std::max(worst.cents, std::abs(reading.centsFromTarget - detuneCents));
    }
    return worst;
}

TEST(TunerDetector, PureTonesAtTheSixStringsReadWithinATenthOfACent)
{
    for (int note : standardTuning)
    {
        Tone tone(48000.0);
        const double hz = noteToHz(note);
        const auto worst = worstCentsAfterLock(note, 0.0, [&] { return tone.next(hz, 0.5); });
        ASSERT_GE(worst.lockedAt, 0) << note;
        EXPECT_LE(worst.lockedAt, 3) << note;
        EXPECT_FALSE(worst.lostLock) << note;
        EXPECT_LE(worst.cents, 0.1) << note;
    }
}

TEST(TunerDetector, DetunedTonesReadWithinAThirdOfACent)
{
    for (int note : standardTuning)
        for (double detune : { -3.0, 3.0 })
        {
            Tone tone(48000.0);
            const double hz = noteToHz(note + detune / 100.0);
            const auto worst = worstCentsAfterLock(note, detune, [&] { return tone.next(hz, 0.5); });
            ASSERT_GE(worst.lockedAt, 0) << note << " " << detune;
            EXPECT_FALSE(worst.lostLock) << note << " " << detune;
            EXPECT_LE(worst.cents, 0.3) << note << " " << detune;
        }
}

TEST(TunerDetector, PluckedStringsReadWithinOneCent)
{
    for (int note : standardTuning)
    {
        Pluck pluck(48000.0, noteToHz(note));
        const auto worst = worstCentsAfterLock(note, 0.0, [&] { return pluck.next(); });
        ASSERT_GE(worst.lockedAt, 0) << note;
        EXPECT_FALSE(worst.lostLock) << note;
        EXPECT_LE(worst.cents, 1.0) << note;
    }
}
} // namespace
