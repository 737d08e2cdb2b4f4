/*
 * Checks a reverb engine at three levels: the sizes of its delay lines, its static mix functions
 * and the sound it renders. The mix tests follow the knob through a ramp to a dry gain and a
 * boosted wet part, while the decay and reset tests measure the energy left in the tail. Knobs set
 * before prepare count from the first frame and later changes go through the ramp, so the order of
 * those calls decides what a test sees.
 */
#include "engines/GenericAdapter.h"
#include "engines/pedals/SelmEngine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using quorvane_test::energy;
using quorvane_test::uniformNoise;

using quorvane::SelmEngine;

SelmEngine preparedEngine(float decay, float tone, float mix, double rate = 48000.0)
{
    SelmEngine engine;
    engine.setControls(decay, tone, mix);
    engine.prepare(rate, 512);
    return engine;
}

// Renders `in` on both channels in blocks of 512; returns left and right.
template <class Processor>
std::pair<std::vector<float>, std::vector<float>> render(Processor& engine, const std::vector<float>& in)
{
    return quorvane_test::renderStereo(engine, in);
}

TEST(SelmEngine, LineLengthsAreFreeverbsScaledWithTheStereoSpread)
{
    struct Case
    {
        double rate;
        int combs[2][4];
        int allpasses[2][2];
        int modulated;
    };
    // Left lengths scale with the rate and are cut to whole samples: 1116 * 48000 / 44100 = 1214.7
    // gives 1214. The right channel then adds 23 samples at either rate, 1214 + 23 = 1237, so the
    // spread itself is not scaled.
    const Case cases[] = {
        {44100.0, {{1116, 1277, 1422, 1557}, {1139, 1300, 1445, 1580}}, {{556, 441}, {579, 464}}, 541},
        {48000.0, {{1214, 1389, 1547, 1694}, {1237, 1412, 1570, 1717}}, {{605, 480}, {628, 503}}, 588},
    };
    for (const auto& c : cases)
    {
        const auto engine = preparedEngine(0.5f, 0.5f, 0.15f, c.rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& state = engine.channel(ch);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(state.combs[static_cast<size_t>(k)].line.getSize(), c.combs[ch][k])
                    << c.rate << " channel " << ch << " comb " << k;
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(state.allpasses[static_cast<size_t>(k)].getSize(), c.allpasses[ch][k])
                    << c.rate << " channel " << ch << " allpass " << k;
            EXPECT_EQ(state.modulated.getSize(), c.modulated) << c.rate;
        }
    }
}

TEST(SelmEngine, MixZeroPassesTheInputExactly)
{
    // MIX 0 before prepare: the wet amount starts and stays at 0, the dry gain at 1.
    for (const float decay : {0.0f, 0.5f, 1.0f})
    {
        quorvane_engines::GenericAdapter<SelmEngine> adapter;
        adapter.setControls(decay, 0.3f, 0.0f);
        adapter.prepare(48000.0, 256);
        const auto in = uniformNoise(48000, 0.5f, 13);
        const auto [left, right] = render(adapter, in);
        for (size_t i = 0; i < in.size(); ++i)
        {
            // Exact equality: even a tiny wet part or a dry gain just off 1 would fail.
            ASSERT_EQ(left[i], in[i]) << "decay " << decay << " sample " << i;
            ASSERT_EQ(right[i], in[i]) << "decay " << decay << " sample " << i;
        }
    }
}

TEST(SelmEngine, MixFollowsTheSecondMixLaw)
{
    struct Case
    {
        float mix, dry, boost;
    };
    // Up to MIX 0.5 dry gain and boost stay at 1. Above it the dry gain falls along a cosine,
    // cos(45 degrees) = 0.7071 at 0.75, and the boost rises in a straight line, (1 + 1.303) / 2 =
    // 1.1515.
    const Case cases[] = {
        {0.25f, 1.0f, 1.0f}, {0.5f, 1.0f, 1.0f}, {0.75f, 0.70710677f, 1.1515f}, {1.0f, 0.0f, 1.303f}};
    for (const auto& c : cases)
    {
        EXPECT_NEAR(SelmEngine::dryGainOf(c.mix), c.dry, 1e-6f) << c.mix;
        EXPECT_NEAR(SelmEngine::wetBoostOf(c.mix), c.boost, 1e-6f) << c.mix;
    }
    // The wet amount is twice MIX, held at 1 from 0.5 on.
    EXPECT_EQ(SelmEngine::wetAmountOf(0.25f), 0.5f);
    EXPECT_EQ(SelmEngine::wetAmountOf(0.75f), 1.0f);

    // In the engine: an impulse after a settled second. Its first output sample is the dry
    // part alone (the lines are empty); the rest is the tail, whose level against MIX 0.5 is
    // the wet boost (the makeup gain is the same: the wet amount is full from MIX 0.5 on).
    const auto impulseResponse = [](float mix) {
        auto engine = preparedEngine(0.6f, 0.4f, mix);
        std::vector<float> in(48000 + 24000, 0.0f);
        in[48000] = 1.0f;
        return render(engine, in).first;
    };
    const auto reference = impulseResponse(0.5f);
    const double referenceTail = energy(reference, 48001, reference.size());
    for (const auto& c : cases)
    {
        // Below 0.5 the wet amount is not full, so the tail ratio would not be the boost alone.
        if (c.mix < 0.5f)
            continue;
        const auto response = impulseResponse(c.mix);
        EXPECT_NEAR(response[48000], c.dry, 1e-6f) << c.mix;
        EXPECT_NEAR(std::sqrt(energy(response, 48001, response.size()) / referenceTail), c.boost,
                    1e-4)
            << c.mix;
    }
}

TEST(SelmEngine, MixChangeDuringARampRestartsItFromWhereItStands)
{
    auto engine = preparedEngine(0.5f, 0.5f, 0.0f);
    float x = 0.0f, l = 0.0f, r = 0.0f;
    // One frame per call, so that the ramp can be read at an exact frame.
    const auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i)
            engine.process(&x, &x, &l, &r, 1);
    };
    step(10); // the first frame seeds the ramp at the knob
    EXPECT_EQ(engine.getMixRamp(), 0.0f);

    engine.setControls(0.5f, 0.5f, 1.0f);
    step(720); // half of the 30 ms ramp
    EXPECT_NEAR(engine.getMixRamp(), 0.5f, 1e-4f);

    engine.setControls(0.5f, 0.5f, 0.2f);
    step(720); // a new full-length ramp from 0.5 toward 0.2
    EXPECT_NEAR(engine.getMixRamp(), 0.35f, 1e-4f);
    // The new ramp has run 720 + 719 = 1439 of its 1440 frames here; the next one must land on the
    // knob value exactly, with no rounding left over.
    step(719);
    EXPECT_NE(engine.getMixRamp(), 0.2f);
    step(1);
    EXPECT_EQ(engine.getMixRamp(), 0.2f);
    // MIX 0.2 lies in the range where the dry signal keeps its full gain.
    EXPECT_EQ(engine.getDryGain(), 1.0f);
}

TEST(SelmEngine, LongestDecayStillDiesWithinTwelveSecondsAtAnyTone)
{
    constexpr size_t window = 2400; // 50 ms
    for (const float tone : {0.0f, 0.5f, 1.0f})
    {
        auto engine = preparedEngine(1.0f, tone, 1.0f);
        auto in = uniformNoise(window, 0.5f, 13);
        in.insert(in.begin(), 9600, 0.0f);
        in.resize(static_cast<size_t>(48000 * 13), 0.0f);
        std::vector<float> outL(in.size()), outR(in.size());
        // The whole 13 seconds go through in one call, far beyond the 512 frames given to prepare,
        // and still must not allocate.
        EXPECT_NO_ALLOCATION(
            engine.process(in.data(), in.data(), outL.data(), outR.data(), static_cast<int>(in.size())));

        std::vector<double> windows;
        for (size_t w = 0; w + window <= in.size(); w += window)
            windows.push_back(energy(outL, w, w + window) + energy(outR, w, w + window));
        // The search for the quiet window starts at the loudest one; otherwise the leading silence
        // would match at once. An energy ratio of 1e-6 is 60 dB.
        const auto loudest = std::max_element(windows.begin(), windows.end());
        const auto quiet = std::find_if(loudest, windows.end(),
                                        [&](double e) { return e <= *loudest * 1e-6; });
        ASSERT_NE(quiet, windows.end()) << "tone " << tone;
        // Windows are 0.05 s apart, so 240 of them make the 12 seconds.
        EXPECT_LE(static_cast<double>(quiet - loudest) * 0.05, 12.0) << "tone " << tone;
    }
}

TEST(SelmEngine, ResetClearsTheTailAndKeepsTheKnobs)
{
    auto engine = preparedEngine(0.9f, 0.2f, 0.8f);
    render(engine, uniformNoise(20000, 0.5f, 13));
    engine.reset();
    const auto [left, right] = render(engine, std::vector<float>(9600, 0.0f));
    // Exactly zero, not merely small: one sample left in a line would show up in the sum.
    EXPECT_EQ(energy(left, 0, left.size()) + energy(right, 0, right.size()), 0.0);
    // The ramp stands at the MIX knob after the reset, with no new setControls.
    EXPECT_EQ(engine.getMixRamp(), 0.8f);
}
} // namespace
