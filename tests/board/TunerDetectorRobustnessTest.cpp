/*
 * Checks that the tuner detector publishes usable readings whatever it is fed, and that its
 * running calls allocate nothing. Most tests push a generated signal hop by hop, each hop
 * completing one analysis, and inspect the published reading. The burst test relies on the
 * detector's state carrying over from one hop to the next, since it also checks recovery. The last
 * test follows a frequency through to its note, target and string.
 */
#include "tests/board/TunerDetectorTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace tuner_test;

// True if the float fields are finite and clarity lies within 0 to 1, both ends included. An empty
// reading passes too.
bool finite(const TunerReading& r)
{
    return std::isfinite(r.frequency) && std::isfinite(r.note) && std::isfinite(r.centsFromNearest)
           && std::isfinite(r.centsFromTarget) && std::isfinite(r.clarity) && r.clarity >= 0.0f && r.clarity <= 1.0f;
}

// Zero is a valid note number, so a missing note is -1, whereas strings count from 1 and 0 means
// none. The floats are compared exactly because they must be set, not merely decay to zero.
void expectEmpty(const TunerReading& r)
{
    EXPECT_FALSE(r.hasPitch);
    EXPECT_EQ(r.frequency, 0.0f);
    EXPECT_EQ(r.note, 0.0f);
    EXPECT_EQ(r.nearestNote, -1);
    EXPECT_EQ(r.centsFromNearest, 0.0f);
    EXPECT_EQ(r.targetNote, -1);
    EXPECT_EQ(r.stringNumber, 0);
    EXPECT_EQ(r.centsFromTarget, 0.0f);
    EXPECT_EQ(r.clarity, 0.0f);
    EXPECT_FALSE(r.inTune);
    EXPECT_EQ(r.inTuneCount, 0);
    EXPECT_EQ(r.analysisCount, 0u);
}

// No guitar tone reaches the low bound (the long window ends at about 14 Hz), so the guard
// itself is checked.
TEST(TunerDetector, FrequencyGuardAcceptsOnly13_72To4590Hz)
{
    struct Case
    {
        double hz;
        bool accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Every comparison with NaN is false, so the range test must accept on success and not reject
    // on failure; otherwise NaN would slip through.
    const Case cases[] = { { 13.71, false }, { 13.72, true }, { 82.41, true }, { 4590.0, true },
                           { 4591.0, false }, { 0.0, false }, { -440.0, false }, { nan, false },
                           { inf, false } };
    for (const auto& c : cases)
        EXPECT_EQ(TunerDetector::frequencyInRange(c.hz), c.accepted) << c.hz;
}

TEST(TunerDetector, ResetPublishesTheEmptyReading)
{
    TunerDetector detector;
    // A detector that has had no input must already publish the empty reading, not only one that
    // was reset.
    expectEmpty(detector.read());

    detector.setStringNotes(std::array<int, 6> { 64, 59, 55, 50, 45, 40 }.data(), 6);
    Tone tone(48000.0);
    // 30 hops are 640 ms at 48 kHz, enough to lock and then hold the note for the 250 ms that in
    // tune requires. Both are asserted, so the reset has something to clear.
    const auto locked = pushHops(detector, 30, [&] { return tone.next(110.0, 0.5); });
    ASSERT_TRUE(locked.hasPitch);
    ASSERT_TRUE(locked.inTune);
    detector.reset();
    expectEmpty(detector.read());
}

TEST(TunerDetector, NoiseAndNonFiniteBurstsKeepEveryReadingFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = std::numeric_limits<float>::max();
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    TunerDetector detector;
    Tone tone(48000.0);
    long sample = 0;
    // Tone, noise, NaN, infinities and full-scale extremes, in bursts of 300 samples.
    const auto source = [&]() -> float
    {
        // A cycle is 2100 samples. A hop is 1024, so each analysis takes in at least four kinds of
        // burst, and the joins between them fall at changing places in the hop.
        const long burst = (sample++ / 300) % 7;
        switch (burst)
        {
            case 0: return tone.next(196.0, 0.5);
            case 1: return noise(random);
            case 2: return nan;
            case 3: return tone.next(196.0, 0.5) + noise(random);
            case 4: return (sample & 1) != 0 ? inf : -inf;
            // The largest finite float passes a check for finite input, but its square overflows a
            // float.
            case 5: return (sample & 1) != 0 ? huge : -huge;
            default: return tone.next(196.0, 1e-7);
        }
    };
    for (int analysis = 0; analysis < 200; ++analysis)
        ASSERT_TRUE(finite(pushHop(detector, source))) << analysis;

    // It recovers: a clean tone afterwards is found and read, once the DC blocker's 32 ms
    // decay has brought down the tail of the float-limit burst (some 3 s).
    const auto reading = pushHops(detector, 200, [&] { return tone.next(196.0, 0.5); });
    // The 200 hops last about 4.3 s, which leaves room for the decay described above.
    ASSERT_TRUE(reading.hasPitch);
    EXPECT_NEAR(reading.frequency, 196.0, 0.05);
}

TEST(TunerDetector, PushAndAnalyseAllocateNothing)
{
    // Without counting, the checks below would pass whatever the detector did.
    if (! quorvane_test::AllocationGuard::counts())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";
    TunerDetector detector;
    detector.setStringNotes(std::array<int, 6> { 64, 59, 55, 50, 45, 40 }.data(), 6);
    Pluck pluck(48000.0, 82.41);
    // The block is filled beforehand, so the work of the pluck generator stays outside the counted
    // calls. Its 96000 samples hold 93 full hops of 1024, hence the bound of 80 below.
    std::vector<float> block(48000 * 2);
    for (auto& x : block)
        x = pluck.next();
    // One NaN takes the handling of bad input into the allocation check as well.
    block[5000] = std::numeric_limits<float>::quiet_NaN();

    EXPECT_NO_ALLOCATION(detector.push(block.data(), static_cast<int>(block.size())));
    EXPECT_GT(detector.read().analysisCount, 80u);
    EXPECT_NO_ALLOCATION(detector.analyse());
    EXPECT_NO_ALLOCATION(detector.reset());
}

TEST(TunerDetector, ReadingMatchesTheLoadedStringsAndTheReferencePitch)
{
    struct Case
    {
        double hz;
        float referenceA4;
        bool strings;
        float note;
        int nearest, target, stringNumber;
    };
    // The note is 69 + 12 * log2(hz / reference): 440 Hz against 442 Hz lies 7.85 cents below 69.
    // B2 is note 47, two semitones from the A string (45) and three from the D string (50), so A
    // is its target.
    const Case cases[] = {
        { 146.8324, 440.0f, true, 50.0f, 50, 50, 4 },   // D string
        { 82.40689, 440.0f, true, 40.0f, 40, 40, 6 },   // low E
        { 123.4708, 440.0f, true, 47.0f, 47, 45, 5 },   // B2: nearest string A, 2 up
        { 123.4708, 440.0f, false, 47.0f, 47, 47, 0 },  // no strings: the nearest note
        { 442.0, 442.0f, false, 69.0f, 69, 69, 0 },     // note relative to the reference
        { 440.0, 442.0f, false, 69.0f - 0.0785f, 69, 69, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, A4 " << c.referenceA4 << (c.strings ? ", strings" : ""));
        TunerDetector detector;
        detector.setReferenceA4(c.referenceA4);
        if (c.strings)
            detector.setStringNotes(std::array<int, 6> { 64, 59, 55, 50, 45, 40 }.data(), 6);
        Tone tone(48000.0);
        const auto r = pushHops(detector, 30, [&] { return tone.next(c.hz, 0.5); });
        ASSERT_TRUE(r.hasPitch);
        // One part in 10000 is about 0.17 cents at any pitch.
        EXPECT_NEAR(r.frequency, c.hz, c.hz * 1e-4);
        EXPECT_NEAR(r.note, c.note, 0.002);
        EXPECT_EQ(r.nearestNote, c.nearest);
        EXPECT_NEAR(r.centsFromNearest, (c.note - c.nearest) * 100.0f, 0.2f);
        EXPECT_EQ(r.targetNote, c.target);
        EXPECT_EQ(r.stringNumber, c.stringNumber);
        // The distance to the target is not limited to half a semitone: B2 reads 200 cents above
        // the A string while being 0 cents from its nearest note.
        EXPECT_NEAR(r.centsFromTarget, (c.note - c.target) * 100.0f, 0.2f);
    }
}
} // namespace
