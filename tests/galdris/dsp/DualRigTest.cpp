/*
 * Checks a rig that plays its input back late, through one of two read heads over a ring of past
 * samples, and gives detected notes their own delay, pitch and level. A test sets the knobs with
 * settle, calls prepare and then feeds one sample at a time, mostly through render. Where the
 * delay is fixed, the output is compared with the shifted input; where it varies from note to
 * note, it is found by correlation. Some tests read or overwrite the heads, the write position and
 * the detector's envelope directly to reach states that normal input would rarely produce.
 */
#include "galdris/dsp/DualRig.h"
#include "tests/support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using galdris::DualRig;

// Noise bursts with a sharp attack and a 60 ms decay, `spacing` seconds apart.
std::vector<float> plucks(double rate, double seconds, double spacing, unsigned seed = 7)
{
    const auto n = static_cast<size_t>(seconds * rate);
    auto x = quorvane_test::uniformNoise(n, 0.5f, seed);
    // The envelope restarts at each multiple of the period, the first at sample 0. With 0.25 s of
    // spacing it falls to exp(-0.25 / 0.06), about 0.016, before the next attack, so the onsets
    // stand out clearly.
    const auto period = static_cast<size_t>(spacing * rate);
    for (size_t i = 0; i < n; ++i)
        x[i] *= std::exp(-static_cast<float>(static_cast<double>(i % period) / rate) / 0.06f);
    return x;
}

// Sets five of the knobs and leaves hand and pickup alone; tests that need those set them
// separately.
void settle(DualRig& rig, float time, float feel, float tune, float attack, float autoAmount)
{
    rig.time = time;
    rig.feel = feel;
    rig.tune = tune;
    rig.attack = attack;
    rig.autoAmount = autoAmount;
}

std::vector<float> render(DualRig& rig, const std::vector<float>& input)
{
    std::vector<float> out(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = rig.process(input[i]);
    return out;
}

TEST(DualRig, TheSameSeedGivesTheSamePlayer)
{
    const auto input = plucks(48000.0, 10.0, 0.25);
    auto make = [&](std::uint32_t seed)
    {
        DualRig rig;
        rig.seed = seed;
        settle(rig, 12.0f, 10.0f, 15.0f, 3.0f, 0.7f);
        rig.prepare(48000.0);
        return render(rig, input);
    };
    const auto a = make(11);
    EXPECT_EQ(a, make(11));
    EXPECT_NE(a, make(12));

    DualRig rig;
    rig.seed = 11;
    settle(rig, 12.0f, 10.0f, 15.0f, 3.0f, 0.7f);
    rig.prepare(48000.0);
    render(rig, input);
    // Preparing again has to rewind the random sequence as well as clear the audio state, or the
    // second rendering would draw other values for its notes.
    rig.prepare(48000.0);
    EXPECT_EQ(a, render(rig, input)) << "preparing again repeats the player";
}

TEST(DualRig, AutoZeroReturnsTheSettingsAndAutoOneStaysInsideTheRanges)
{
    DualRig rig;
    rig.prepare(48000.0);
    // Middle values, ends of the ranges and uneven values such as 4.3 and 0.37. The comparison is
    // exact, so at Auto 0 the settings must come back without rounding.
    const DualRig::Drift settings[] = {
        { 8.0f, 4.0f, 5.0f, 1.2f, 0.0f, 0.0f, 0.0f },
        { 30.0f, 20.0f, 20.0f, 6.0f, 0.0f, 12.0f, -1.0f },
        { 4.3f, 0.1f, 0.0f, 0.0f, 0.0f, -12.0f, 0.37f },
    };
    for (const auto& s : settings)
    {
        settle(rig, s.time, s.feel, s.tune, s.attack, 0.0f);
        rig.hand = s.hand;
        rig.pickup = s.pickup;
        const auto d = rig.drift();
        EXPECT_EQ(d.time, s.time);
        EXPECT_EQ(d.feel, s.feel);
        EXPECT_EQ(d.tune, s.tune);
        EXPECT_EQ(d.attack, s.attack);
        EXPECT_EQ(d.autoAmount, 0.0f);
        EXPECT_EQ(d.hand, s.hand);
        EXPECT_EQ(d.pickup, s.pickup);
    }

    // Whatever the user set, "Auto" 1 moves around the middle values inside the ranges.
    settle(rig, 30.0f, 20.0f, 20.0f, 6.0f, 1.0f);
    rig.hand = 12.0f;
    rig.pickup = 1.0f;
    float lo[6], hi[6];
    std::fill(lo, lo + 6, std::numeric_limits<float>::max());
    std::fill(hi, hi + 6, std::numeric_limits<float>::lowest());
    for (int i = 0; i < 60 * 48000; ++i)
    {
        rig.process(0.0f);
        if (i % 16 != 0)
            continue;
        const auto d = rig.drift();
        const float v[6] = { d.time, d.feel, d.tune, d.attack, d.hand, d.pickup };
        for (int k = 0; k < 6; ++k)
        {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    // Lower end, middle and upper end of each quantity. The knobs above sit at their upper ends,
    // so readings on both sides of the middle show that the drift at Auto 1 is centred there and
    // not on the knobs.
    const float ranges[6][3] = { { 4, 8, 30 }, { 0, 4, 20 }, { 0, 5, 20 }, { 0, 1.2f, 6 }, { -12, 0, 12 }, { -1, 0, 1 } };
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_GE(lo[k], ranges[k][0]) << "quantity " << k;
        EXPECT_LE(hi[k], ranges[k][2]) << "quantity " << k;
        EXPECT_LT(lo[k], ranges[k][1]) << "quantity " << k << " moves below its middle";
        EXPECT_GT(hi[k], ranges[k][1]) << "quantity " << k << " moves above its middle";
    }
}

TEST(DualRig, WithoutFeelTuneAttackAndAutoItDelaysTheInputByTime)
{
    const struct
    {
        double rate;
        float timeMs;
        // Rate times time, a whole number of samples in each row, such as 44100 x 0.030 = 1323, so
        // the output can be compared with the input directly without interpolating.
        int delay;
        bool farWritePos;
    } cases[] = {
        { 48000.0, 8.0f, 384, false },   { 48000.0, 30.0f, 1440, false }, { 96000.0, 8.0f, 768, false },
        { 96000.0, 30.0f, 2880, false }, { 44100.0, 30.0f, 1323, false }, { 48000.0, 8.0f, 384, true },
        { 96000.0, 30.0f, 2880, true },
    };
    for (const auto& c : cases)
    {
        DualRig rig;
        settle(rig, c.timeMs, 0.0f, 0.0f, 0.0f, 0.0f);
        rig.prepare(c.rate);
        // Puts the write position past the range of 32-bit integers, at a size where a float can
        // no longer tell neighbouring samples apart. The delay must come out as exact as near
        // zero.
        if (c.farWritePos)
            rig.setWritePositionForTesting((std::int64_t { 1 } << 32) + 12345);
        const auto input = plucks(c.rate, 2.0, 0.25);
        const auto out = render(rig, input);
        float worst = 0.0f, peak = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float expected = i >= static_cast<size_t>(c.delay) ? input[i - static_cast<size_t>(c.delay)] : 0.0f;
            worst = std::max(worst, std::abs(out[i] - expected));
            peak = std::max(peak, std::abs(input[i]));
        }
        EXPECT_LE(worst, 1e-4f * peak) << c.rate << " Hz, " << c.timeMs << " ms, far " << c.farWritePos;
        // Two seconds with a burst every 0.25 s hold 8 notes. Requiring them shows that the delay
        // stayed exact while notes were being started, not just because the detector kept quiet.
        EXPECT_GE(rig.notesSinceReset(), 8u) << "the notes were detected and played";
    }
}

TEST(DualRig, AtHighRatesTheRingHoldsEightyMilliseconds)
{
    constexpr double rate = 384000.0;
    DualRig rig;
    settle(rig, 8.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    rig.prepare(rate);
    EXPECT_GE(rig.ringSize(), static_cast<int>(0.08 * rate) + 4);
    const int behind = static_cast<int>(0.07 * rate);
    // A head's delay is stored as a negative offset, here about 26880 samples behind. That is far
    // beyond the 8 ms setting, and it stays there as long as no note is detected to give the head
    // a new delay.
    rig.headForTesting(rig.currentHead()).delay = -static_cast<float>(behind);

    // A slow chirp: nothing above the onset floor, and no two stretches of it alike.
    const auto n = static_cast<size_t>(0.5 * rate);
    std::vector<float> input(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // The phase 40t + 120t² gives a frequency of 40 + 240t, which rises from 40 to 160 Hz over
        // the half second.
        input[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * (40.0 + 120.0 * t) * t));
    }
    const auto out = render(rig, input);
    // A precondition for the comparison below: a detected note would have moved the playback away
    // from the 70 ms set by hand.
    ASSERT_EQ(rig.notesSinceReset(), 0u);
    float worst = 0.0f;
    for (size_t i = static_cast<size_t>(behind); i < n; ++i)
        worst = std::max(worst, std::abs(out[i] - input[i - static_cast<size_t>(behind)]));
    EXPECT_LE(worst, 1e-4f);
}

// The delay of the output behind the input over one window, found by cross-correlation.
int delayByCorrelation(const std::vector<float>& in, const std::vector<float>& out, size_t start, size_t length,
                       int maxLag)
{
    int best = 0;
    double bestSum = -1.0;
    // The lag with the largest sum wins, and the smaller one on a tie. The window must start at
    // maxLag or later, or the input index would wrap below zero; the first window used below
    // starts at 2400 with a maxLag of 2400, which just fits.
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + length; ++i)
            sum += static_cast<double>(out[i]) * in[i - static_cast<size_t>(lag)];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

TEST(DualRig, EveryNoteGetsItsOwnDelayInsideTheFeelRange)
{
    constexpr double rate = 48000.0;
    DualRig rig;
    // With Tune at 0 the pitch stays put, so the delay is constant within a note and one
    // correlation window can find it.
    settle(rig, 8.0f, 20.0f, 0.0f, 0.0f, 0.0f);
    rig.prepare(rate);
    const auto input = plucks(rate, 1.5, 0.25);
    std::vector<float> out(input.size());
    std::vector<int> headSwitches;
    int head = rig.currentHead();
    for (size_t i = 0; i < input.size(); ++i)
    {
        out[i] = rig.process(input[i]);
        if (rig.currentHead() != head)
        {
            head = rig.currentHead();
            headSwitches.push_back(static_cast<int>(i));
        }
    }
    EXPECT_EQ(rig.notesSinceReset(), 6u);
    EXPECT_GE(headSwitches.size(), 5u) << "most notes start on the other head";

    std::vector<int> delays;
    for (int note = 0; note < 6; ++note)
    {
        // From 50 ms after the onset, when the cross-fade is over, for 100 ms.
        const auto start = static_cast<size_t>((0.25 * note + 0.05) * rate);
        // The limits below are 4 and 45 ms, about 192 and 2160 samples. Searching up to 2400 lets
        // a delay beyond the upper limit show up as such.
        const int lag = delayByCorrelation(input, out, start, static_cast<size_t>(0.1 * rate), 2400);
        EXPECT_GE(lag, static_cast<int>(0.004 * rate)) << "note " << note;
        EXPECT_LE(lag, static_cast<int>(0.045 * rate)) << "note " << note;
        delays.push_back(lag);
    }
    EXPECT_GT(*std::max_element(delays.begin(), delays.end()) - *std::min_element(delays.begin(), delays.end()),
              static_cast<int>(0.001 * rate))
        << "Feel 20 spreads the notes";
}

TEST(DualRig, PitchAndLevelStayInsideTheirLimits)
{
    const struct
    {
        float tune, attack, centsLimit;
    } cases[] = { { 20.0f, 6.0f, 48.0f }, { 5.0f, 6.0f, 12.0f } };
    for (const auto& c : cases)
    {
        DualRig rig;
        settle(rig, 15.0f, 4.0f, c.tune, c.attack, 0.0f);
        rig.prepare(48000.0);
        const auto input = plucks(48000.0, 20.0, 0.12, 3);
        // Cents become a playback rate through 2^(cents / 1200): 48 cents is about 1.028. The
        // extra 0.001 cent allows for rounding, and the reciprocal serves as the lower limit.
        const float maxRate = std::exp2((c.centsLimit + 1e-3f) / 1200.0f);
        float highest = 1.0f, lowest = 1.0f, loudest = 1.0f, softest = 1.0f;
        for (float x : input)
        {
            rig.process(x);
            for (int h = 0; h < 2; ++h)
            {
                // Both heads are checked after each sample, so a limit broken by the one that is
                // not current is caught too.
                const auto& head = rig.headForTesting(h);
                highest = std::max({ highest, head.rate, head.target });
                lowest = std::min({ lowest, head.rate, head.target });
                loudest = std::max(loudest, head.gain);
                softest = std::min(softest, head.gain);
            }
        }
        EXPECT_LE(highest, maxRate) << "Tune " << c.tune;
        EXPECT_GE(lowest, 1.0f / maxRate) << "Tune " << c.tune;
        EXPECT_GT(highest, std::exp2(1.0f / 1200.0f)) << "the pitch moves at all";
        // The level may move by 18 dB either way, a factor of about 7.94 up or 0.126 down, with a
        // small margin for rounding.
        EXPECT_LE(loudest, std::pow(10.0f, 18.0f / 20.0f) * 1.0001f);
        EXPECT_GE(softest, std::pow(10.0f, -18.0f / 20.0f) * 0.9999f);
        EXPECT_GT(loudest, std::pow(10.0f, 3.0f / 20.0f)) << "Attack 6 varies the level";
    }
}

TEST(DualRig, ANoteWithoutRoomOnlyChangesThePitchTarget)
{
    DualRig rig;
    settle(rig, 20.0f, 0.0f, 20.0f, 0.0f, 0.0f);
    rig.prepare(48000.0);
    const auto input = plucks(48000.0, 0.3, 0.25);
    const int present = rig.currentHead();
    // A copy, not a reference, because it is compared with the same head after the note has
    // arrived.
    const DualRig::ReadHead other = rig.headForTesting(present ^ 1);
    for (float x : input)
    {
        // The present head sits just behind any onset: under 0.5 ms of room.
        rig.headForTesting(present).delay = -20.0f;
        // At 48 kHz the 20 samples set above are about 0.42 ms. The offset is written again before
        // each sample so that it still holds when the onset is detected.
        rig.process(x);
        if (rig.notesSinceReset() > 0)
            break;
    }
    ASSERT_EQ(rig.notesSinceReset(), 1u);
    EXPECT_EQ(rig.currentHead(), present);
    EXPECT_NE(rig.headForTesting(present).target, 1.0f);
    EXPECT_EQ(rig.headForTesting(present).gain, 1.0f);
    const auto& after = rig.headForTesting(present ^ 1);
    EXPECT_EQ(after.delay, other.delay);
    EXPECT_EQ(after.target, other.target);
    EXPECT_EQ(after.gain, other.gain);
}

TEST(DualRig, GuardsRepairNonFiniteState)
{
    DualRig rig;
    rig.prepare(48000.0);
    const auto input = plucks(48000.0, 0.6, 0.25);
    render(rig, input);
    ASSERT_GT(rig.notesSinceReset(), 0u);

    // A bad envelope costs just the detector's state: the write position stays above zero, so the
    // audio in the ring is kept.
    rig.fastEnvForTesting() = std::numeric_limits<float>::quiet_NaN();
    rig.guardNonFinite();
    EXPECT_EQ(rig.fastEnvForTesting(), 0.0f) << "the detector is cleared";
    EXPECT_GT(rig.writePosition(), 0) << "without resetting the rig";

    // A bad head leads to a full reset. The position and note count were above zero before, so
    // finding zeros proves it, and the rig must then play on without another prepare.
    rig.headForTesting(1).rate = std::numeric_limits<float>::infinity();
    rig.guardNonFinite();
    EXPECT_EQ(rig.writePosition(), 0);
    EXPECT_EQ(rig.notesSinceReset(), 0u);
    EXPECT_EQ(rig.headForTesting(1).rate, 1.0f);
    for (float y : render(rig, input))
        ASSERT_TRUE(std::isfinite(y));
}
} // namespace
