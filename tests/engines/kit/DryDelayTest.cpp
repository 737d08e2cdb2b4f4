/*
 * Feeds a counting ramp through the delay, so that each output value tells which input sample it
 * came from. The tests cover the immediate start, the blend after a change of delay, a change to
 * the same value, and the unprepared and in-place cases. The order is prepare, then startAt for a
 * delay without a blend, then setDelay for a blended change.
 */
#include "engines/kit/DryDelay.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
std::vector<float> ramp(int n)
{
    // Sample i holds i + 1, so 0 appears only where the delay has no input yet. Integers this
    // small are exact in float, which allows exact comparisons.
    std::vector<float> out(static_cast<size_t>(n));
    std::iota(out.begin(), out.end(), 1.0f);
    return out;
}

// Runs the ramp through `delay` in one call and returns the left output.
std::vector<float> delayed(DryDelay& delay, const std::vector<float>& in)
{
    std::vector<float> outL(in.size()), outR(in.size());
    delay.process(in.data(), in.data(), outL.data(), outR.data(), static_cast<int>(in.size()));
    EXPECT_EQ(outL, outR);
    return outL;
}

TEST(DryDelay, DelaysByWholeSamplesAndClampsRequests)
{
    struct Case
    {
        int requested, applied;
    };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 100, 100 }, { 8190, 8190 }, { 8191, 8190 }, { 100000, 8190 }, { -5, 0 } };
    const auto in = ramp(20000);
    for (const auto& c : cases)
    {
        DryDelay delay;
        delay.prepare(48000.0);
        delay.startAt(c.requested);
        EXPECT_EQ(delay.getDelay(), c.applied);
        const auto out = delayed(delay, in);
        // With a delay of 100, outputs 0 to 99 are 0 and output 100 is in[0], which is 1.
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], i >= c.applied ? in[static_cast<size_t>(i - c.applied)] : 0.0f)
                << c.requested << " at " << i;
    }
}

TEST(DryDelay, ChangingTheDelayBlendsLinearlyOverFiveMilliseconds)
{
    DryDelay delay;
    delay.prepare(48000.0);
    delay.startAt(100);
    const auto in = ramp(4000);
    std::vector<float> warm(1000), unused(1000);
    // Fills the history first, so that both the old and the new delay read real input during the
    // blend.
    delay.process(in.data(), in.data(), warm.data(), unused.data(), 1000);

    delay.setDelay(200);
    std::vector<float> outL(1000), outR(1000);
    delay.process(in.data() + 1000, in.data() + 1000, outL.data(), outR.data(), 1000);
    for (int i = 0; i < 240; ++i)
    {
        const float oldSample = in[static_cast<size_t>(1000 + i - 100)];
        const float newSample = in[static_cast<size_t>(1000 + i - 200)];
        // 5 ms at 48 kHz is 240 samples, and f equals i / 240. At i = 120 the old sample is 1021,
        // the new one 921 and the blend 971.
        const float f = 1.0f - static_cast<float>(240 - i) / 240.0f;
        ASSERT_FLOAT_EQ(outL[static_cast<size_t>(i)], oldSample + (newSample - oldSample) * f) << i;
    }
    EXPECT_EQ(outL[0], in[900]) << "the first ramp sample plays the old delay only";
    for (int i = 240; i < 1000; ++i)
        ASSERT_EQ(outL[static_cast<size_t>(i)], in[static_cast<size_t>(1000 + i - 200)]);
}

TEST(DryDelay, TheSameDelayStartsNoRamp)
{
    DryDelay a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    a.startAt(300);
    b.startAt(300);
    b.setDelay(300);
    const auto in = ramp(1000);
    EXPECT_EQ(delayed(a, in), delayed(b, in));
}

TEST(DryDelay, UnpreparedPassesThroughAndInPlaceEqualsSeparateBuffers)
{
    DryDelay unprepared;
    unprepared.setDelay(50);
    const auto in = ramp(500);
    EXPECT_EQ(delayed(unprepared, in), in);

    DryDelay separate, inPlace;
    for (auto* d : { &separate, &inPlace })
    {
        d->prepare(44100.0);
        d->startAt(30);
        // Leaves a blend from 30 to 70 pending, so the in-place run covers the ramp as well as the
        // steady delay.
        d->setDelay(70);
    }
    const auto expected = delayed(separate, in);
    auto left = in, right = in;
    // Input and output are the same buffers, so each input sample must be read before its slot is
    // overwritten.
    EXPECT_NO_ALLOCATION(inPlace.process(left.data(), right.data(), left.data(), right.data(), 500));
    EXPECT_EQ(left, expected);
    EXPECT_EQ(right, expected);
}
} // namespace
