/*
 * Runs two amp and cabinet chains offline and checks the record that compares them: lag, polarity,
 * level ratio, correlation and score. Small model and impulse files are written first, so the
 * right answer is known from how they were built. An empty signal makes the measurement use its
 * own phrase, while a given one is marked as playing. Further tests cover chains that cannot be
 * measured, a stop request in mid-run, and the choice of recent audio worth measuring.
 */
#include "galdris/dsp/MeasureChains.h"
#include "galdris/dsp/MeasurementSignal.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using galdris::ChainMeasurement;
using galdris::DualRig;

// A short decaying cabinet, scaled and moved later by `delay` samples.
std::string cabinet(const std::string& name, int delay, float gain)
{
    std::vector<float> ir(2048, 0.0f);
    // The decay runs over 200 samples, so delay + 199 has to stay below the 2048 of the buffer;
    // the largest delay used, 100, ends at 299. A negative gain inverts the whole response.
    for (int i = 0; i < 200; ++i)
        ir[static_cast<std::size_t>(delay + i)] = gain * std::exp(-0.03f * static_cast<float>(i))
                                                * (i % 3 == 0 ? 1.0f : -0.4f);
    return model_files::writeWav(name, { ir }, 48000.0).string();
}

std::string identity() { return model_files::writeJson("identity.nam", model_files::identityNam(48000.0)).string(); }

DualRig::ChainPaths chain(std::string amp, std::string cab = {})
{
    DualRig::ChainPaths paths;
    paths.ampPath = std::move(amp);
    paths.cabPath = std::move(cab);
    return paths;
}

TEST(MeasureChains, FindsLagPolarityAndLevelOfTwoChainsOnThePhrase)
{
    const auto amp = identity();
    const auto base = cabinet("base.wav", 0, 0.5f);
    struct Case
    {
        const char* what;
        DualRig::ChainPaths second;
        int maxAlign;
        int lag;        // expected, unless lagAtMost
        bool lagAtMost; // lag is a bound
        float polarity;
        float levelRatio;
    };
    // The number after the chain is the furthest lag that may be searched. A cabinet 10 samples
    // late is found within 54 but not within 0, and one 100 samples late is outside both. The
    // inverted cabinet has gain -0.25 against 0.5, hence polarity -1 and a level ratio of 0.5 /
    // 0.25 = 2.
    const Case cases[] = {
        { "identical chains", chain(amp, base), 54, 0, false, 1.0f, 1.0f },
        { "second cabinet 10 samples later", chain(amp, cabinet("late10.wav", 10, 0.5f)), 54, 10, false, 1.0f, 1.0f },
        { "second cabinet 100 samples later", chain(amp, cabinet("late100.wav", 100, 0.5f)), 54, 54, true, 0.0f, 0.0f },
        { "no second amp: 10 samples later is out of reach", chain(amp, cabinet("late10b.wav", 10, 0.5f)), 0, 0, true,
          0.0f, 0.0f },
        { "inverted at half gain", chain(amp, cabinet("inverted.wav", 0, -0.25f)), 54, 0, false, -1.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        const auto m = galdris::measureChains(chain(amp, base), c.second, {}, 48000.0, {}, c.maxAlign);
        ASSERT_TRUE(m.valid) << c.what;
        EXPECT_FALSE(m.fromPlaying) << c.what;
        if (c.lagAtMost)
        {
            // When the true lag is out of reach the best match inside the range is arbitrary, so
            // only the upper bound is checked and the remaining fields are skipped.
            EXPECT_LE(m.lag, c.lag) << c.what;
            continue;
        }
        EXPECT_EQ(m.lag, c.lag) << c.what;
        // A positive lag means the second chain is late, so the first one is delayed to meet it.
        EXPECT_EQ(m.delayA, std::max(c.lag, 0)) << c.what;
        EXPECT_EQ(m.polarity, c.polarity) << c.what;
        EXPECT_NEAR(m.levelRatio, c.levelRatio, 1e-3f) << c.what;
        EXPECT_NEAR(m.correlation[0], 1.0f, 1e-4f) << c.what;
        EXPECT_LT(m.correlation[80], 0.5f) << c.what << ": 40 ms later the phrase no longer lines up";
        // The score compares the summed signal with the sum of the two powers. Equal levels give 4
        // / 2, or 3.01 dB; at half level it is 1.5² / 1.25 = 1.8, or 2.55 dB, so 2.5 admits both.
        EXPECT_GT(m.score, 2.5f) << c.what << ": in phase (3 dB at equal level, 2.55 dB at half)";
    }
}

TEST(MeasureChains, AChainThatCannotPlayGivesAnInvalidRecord)
{
    const auto amp = identity();
    // A linear model whose single weight is zero loads correctly but puts out silence, which is a
    // different failure from the file that does not exist.
    const auto silent = model_files::writeJson("silent.nam", model_files::linearNam({ 0.0f }, false, 48000.0)).string();
    const auto missing = (model_files::folder() / "gone.nam").string();
    const auto signal = std::vector<float>(3 * 48000, 0.2f);
    struct Case
    {
        const char* what;
        DualRig::ChainPaths first, second;
        std::vector<float> signal;
    };
    // The last row has 12000 samples, exactly 0.25 s at 48 kHz, so nothing is left to measure
    // after the skipped part.
    const Case cases[] = {
        { "a silent second amp", chain(amp), chain(silent), {} },
        { "a missing second amp", chain(amp), chain(missing), {} },
        { "no amp at all", chain({}), chain(amp), {} },
        { "a signal no longer than the skipped quarter second", chain(amp), chain(amp), std::vector<float>(12000, 0.5f) },
    };
    for (const auto& c : cases)
    {
        const auto m = galdris::measureChains(c.first, c.second, {}, 48000.0, c.signal, 54);
        EXPECT_FALSE(m.valid) << c.what;
        // A failed measurement keeps neutral values, no lag and a ratio of 1.
        EXPECT_EQ(m.lag, 0) << c.what;
        EXPECT_EQ(m.levelRatio, 1.0f) << c.what;
    }
    EXPECT_EQ(galdris::buildOfflineChain({}, {}, chain({}), *std::make_unique<galdris::ChainState>()), "no amp");
}

TEST(MeasureChains, PlayingIsMeasuredAsGivenAndALatencyShiftsItsChain)
{
    const auto amp = identity();
    std::vector<float> playing;
    galdris::makeTestSignal(playing, 48000.0);
    auto late = chain(amp);
    // Both chains use the same amp, so these 12 samples are the only difference between them and
    // must come back as the whole lag, with the sign showing which chain is ahead.
    late.latency = 12;
    const auto m = galdris::measureChains(late, chain(amp), {}, 48000.0, playing, 54);
    ASSERT_TRUE(m.valid);
    EXPECT_TRUE(m.fromPlaying);
    EXPECT_EQ(m.lag, -12) << "the second chain leads the delayed first";
    EXPECT_EQ(m.delayB, 12);
    // An amp switched off builds the chain without it: a missing amp file does not matter then.
    auto off = chain((model_files::folder() / "gone-too.nam").string());
    off.ampOff = true;
    EXPECT_TRUE(galdris::measureChains(off, chain(amp), {}, 48000.0, playing, 54).valid);
}

TEST(MeasureChains, AStopRequestEndsTheMeasurementWithAnInvalidRecord)
{
    const auto amp = identity();
    for (int allowed : { 0, 1, 3, 50, 400 })
    {
        int asked = 0;
        // The callback says stop on call allowed + 1. An exact count proves that the answer is
        // obeyed at once, from the very first question up to a late one.
        const auto m = galdris::measureChains(chain(amp), chain(amp), {}, 48000.0, {}, 54,
                                              [&] { return ++asked > allowed; });
        EXPECT_FALSE(m.valid) << allowed;
        EXPECT_EQ(asked, allowed + 1) << "nothing is asked after the stop";
    }
    int asked = 0;
    // The counter never falls below zero, so this callback only counts and lets the measurement
    // finish.
    EXPECT_TRUE(galdris::measureChains(chain(amp), chain(amp), {}, 48000.0, {}, 54, [&] { return ++asked < 0; }).valid);
    // The phrase is 96960 samples at 48 kHz; two renders in blocks of 512 give 193920 / 512, or
    // 378 in whole numbers.
    EXPECT_GT(asked, 2 * 96960 / 512) << "asked between every block of both renders";
}

TEST(RecentAudio, KeepsTheLastSecondsWhenTheyHoldASecondOfPlaying)
{
    std::vector<float> signal(10000, 0.0f);
    std::fill(signal.end() - 1000, signal.end(), 0.5f);
    // A rate of 1000 keeps the counts readable: 2.5 s are 2500 samples, and the 1000 loud ones at
    // the end are exactly the one second required.
    EXPECT_EQ(galdris::recentAudio(signal, 2.5, 1000.0).size(), 2500u);
    EXPECT_TRUE(galdris::recentAudio(signal, 2.5, 1001.0).empty()) << "1000 loud samples where 1001 are needed";
    EXPECT_TRUE(galdris::recentAudio(std::vector<float>(2500, 0.5f), 2.5, 1000.0).empty()) << "not longer than that";
    std::vector<float> early(10000, 0.0f);
    // The loud part ends at sample 5000, while the last 2.5 s begin at 7500, so the window holds
    // only silence.
    std::fill(early.begin(), early.begin() + 5000, 0.5f);
    EXPECT_TRUE(galdris::recentAudio(early, 2.5, 1000.0).empty()) << "playing long ago does not count";
}
} // namespace
