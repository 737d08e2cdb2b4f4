/*
 * Checks an engine of swept allpass stages against closed-form values: its dry path, its frequency
 * response with the sweep held still, its sweep period and channel offset, and its makeup gain.
 * The response tests take an impulse response from the engine, evaluate it at single frequencies
 * and compare it with a separate complex-number model. The phase tests read the oscillator state
 * of each channel between process calls.
 */
#include "engines/EngineAdapter.h"
#include "engines/GenericAdapter.h"
#include "engines/kit/MakeupGrid.h"
#include "engines/kit/MakeupGridData.h"
#include "engines/pedals/LumiskaEngine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/engines/EngineSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using quorvane_test::uniformNoise;

using quorvane::LumiskaEngine;
using Adapter = quorvane_engines::GenericAdapter<LumiskaEngine>;

// |H(f)| of an impulse response by a direct DFT at one frequency.
double magnitudeAt(const std::vector<float>& response, double hz)
{
    // Evaluating the sum at one frequency at a time allows any hz, not just the bins of an FFT,
    // which the fine search for peaks and notches relies on.
    std::complex<double> sum;
    for (size_t n = 0; n < response.size(); ++n)
        sum += static_cast<double>(response[n]) * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(n) / 48000.0);
    return std::abs(sum);
}

// The left impulse response at unity makeup, once the DEPTH and MIX smoothers have settled
// (silence leaves the filters at rest meanwhile).
std::vector<float> impulseResponse(float rateKnob, float depth, float mix, int length)
{
    // Five slices of 9 x 9 zeros: 0 dB everywhere is a gain of 1, so the response shows the
    // filters alone. Static storage outlives the engine, whether or not it keeps the pointer.
    static const float zeroGrid[5 * 81] = {};
    LumiskaEngine engine;
    engine.setMakeupGrid(zeroGrid);
    engine.setControls(rateKnob, depth, mix);
    engine.prepare(48000.0, 512);
    std::vector<float> in(24000, 0.0f), left(in.size()), right(in.size());
    engine.process(in.data(), in.data(), left.data(), right.data(), 24000);
    // The same engine goes on with its smoothers settled; the buffers now take the length of the
    // response, with the impulse in the first frame.
    in.assign(static_cast<size_t>(length), 0.0f);
    left.resize(in.size());
    right.resize(in.size());
    in[0] = 1.0f;
    engine.process(in.data(), in.data(), left.data(), right.data(), length);
    return left;
}

// |H(f)| of the wet path as specified: four allpass stages at `cornerHz`, their output fed
// back with gain 0.6 one sample later, and the half-and-half sum with the input.
double modelMagnitude(double hz, double cornerHz)
{
    // The tangent puts the -90 degree point of each stage exactly at cornerHz. For 707.1 Hz, t is
    // about 0.0463 and a about 0.911.
    const double t = std::tan(M_PI * cornerHz / 48000.0), a = (1.0 - t) / (1.0 + t);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / 48000.0);
    // A stage has magnitude 1 at every frequency and only turns the phase: its value is 1 at DC
    // and -1 at Nyquist. Peaks and notches arise only from the sum with the input.
    const auto stage = (z1 - a) / (1.0 - a * z1);
    const auto stages = stage * stage * stage * stage;
    return std::abs((1.0 + stages / (1.0 - 0.6 * stages * z1)) * 0.5);
}

TEST(LumiskaEngine, MixZeroPassesTheInputBitExactly)
{
    const float rates[] = {0.0f, 0.35f, 1.0f};
    const float depths[] = {0.0f, 0.85f, 1.0f};
    // The channels get different seeds, so swapped or merged channels would fail the comparison.
    const auto inL = uniformNoise(24000, 1.0f, 1), inR = uniformNoise(24000, 1.0f, 2);
    for (float rate : rates)
        for (float depth : depths)
        {
            Adapter adapter;
            // MIX is 0 before prepare because the comparison starts at the very first frame, where
            // a MIX still gliding would let some wet signal in.
            adapter.setControls(rate, depth, 0.0f);
            adapter.prepare(48000.0, 512);
            const auto [outL, outR] = quorvane_test::renderStereo(adapter, inL, inR);
            EXPECT_EQ(outL, inL) << rate << " " << depth;
            EXPECT_EQ(outR, inR) << rate << " " << depth;
        }
}

TEST(LumiskaEngine, DepthZeroHoldsTheCornerAt707HzWhateverTheRate)
{
    for (float s : {-1.0f, -0.3f, 0.0f, 0.6f, 1.0f})
        EXPECT_NEAR(LumiskaEngine::sweepHz(s, 0.0f), 707.1f, 0.05f) << s;

    // At MIX 1 the response is that of the stages at 707.1 Hz, at RATE 0 and 1 alike.
    std::vector<double> magnitudes[2];
    for (int r = 0; r < 2; ++r)
    {
        const auto response = impulseResponse(r == 0 ? 0.0f : 1.0f, 0.0f, 1.0f, 16384);
        // Steps of 5 % give 76 frequencies from 100 Hz to just under 4 kHz, evenly spread on a
        // logarithmic scale.
        for (double hz = 100.0; hz < 4000.0; hz *= 1.05)
        {
            magnitudes[r].push_back(magnitudeAt(response, hz));
            EXPECT_NEAR(magnitudes[r].back(), modelMagnitude(hz, 707.1), 2e-3) << hz;
        }
    }
    // Exact equality, not a tolerance: at DEPTH 0 the sweep position must not reach the filters
    // even through rounding.
    EXPECT_EQ(magnitudes[0], magnitudes[1]);

    // Its peak and notches: the one-sample feedback moves the upper notch above the
    // feedback-free 1702 Hz.
    struct Feature
    {
        double hz;
        bool peak;
    };
    // Where the four stages add up to a full turn, the feedback lifts the wet part to about 1 / (1
    // - 0.6) = 2.5, and the half sum gives (1 + 2.5) / 2 = 1.75. At half a turn it is -1 / (1 +
    // 0.6) = -0.625, which leaves (1 - 0.625) / 2 = 0.19.
    const Feature features[] = {{297.5, false}, {693.5, true}, {1878.0, false}};
    const auto response = impulseResponse(0.5f, 0.0f, 1.0f, 16384);
    for (const auto& feature : features)
    {
        double bestHz = 0.0, best = feature.peak ? -1.0 : 1e9;
        // A window of 10 % either side holds one feature only, and steps of 0.1 % are far finer
        // than the 2 % allowed below.
        for (double hz = 0.9 * feature.hz; hz <= 1.1 * feature.hz; hz *= 1.001)
        {
            const double m = magnitudeAt(response, hz);
            if (feature.peak ? m > best : m < best)
            {
                best = m;
                bestHz = hz;
            }
        }
        EXPECT_NEAR(bestHz, feature.hz, 0.02 * feature.hz);
        EXPECT_NEAR(best, feature.peak ? 1.749 : 0.185, 0.01);
    }
}

TEST(LumiskaEngine, RateExtremesGiveSweepPeriodsOfTenSecondsAndAFifth)
{
    struct Case
    {
        float rateKnob;
        double periodSeconds;
    };
    const Case cases[] = {{0.0f, 10.0}, {1.0f, 0.2}};
    for (const auto& c : cases)
    {
        LumiskaEngine engine;
        engine.setControls(c.rateKnob, 0.5f, 0.5f);
        engine.prepare(48000.0, 512);
        // Sample frames between the first and the third wrap of the left phase: two periods.
        const std::vector<float> silence(512, 0.0f);
        std::vector<float> left(512), right(512);
        std::vector<long long> wraps;
        float previous = engine.channel(0).phase;
        // Starting at phase 0, the third wrap comes after about 30 s at the slowest rate. The
        // limit of 40 s ends the loop if the phase stalls, and the size check below then fails.
        for (long long frame = 0; wraps.size() < 3 && frame < 48000LL * 40; ++frame)
        {
            // One frame per call, so that a wrap is located to the exact frame.
            engine.process(silence.data(), silence.data(), left.data(), right.data(), 1);
            const float phase = engine.channel(0).phase;
            if (phase < previous)
                wraps.push_back(frame);
            previous = phase;
        }
        ASSERT_EQ(wraps.size(), 3u) << c.rateKnob;
        const double period = static_cast<double>(wraps[2] - wraps[0]) / 2.0 / 48000.0;
        EXPECT_NEAR(period, c.periodSeconds, 0.01 * c.periodSeconds) << c.rateKnob;
    }
}

TEST(LumiskaEngine, ChannelsSweepAQuarterCycleApart)
{
    LumiskaEngine engine;
    engine.setControls(1.0f, 1.0f, 1.0f);
    engine.prepare(48000.0, 512);
    EXPECT_EQ(engine.channel(0).phase, 0.0f);
    EXPECT_EQ(engine.channel(1).phase, 0.25f);
    const auto in = uniformNoise(512, 1.0f, 3);
    std::vector<float> left(512), right(512);
    // 150 blocks are 76800 frames or 1.6 s, eight sweeps at the fastest rate, enough for a drift
    // between the channels to show.
    for (int block = 0; block < 150; ++block)
        engine.process(in.data(), in.data(), left.data(), right.data(), 512);
    const float lead = engine.channel(1).phase - engine.channel(0).phase;
    // The lead is negative while only the right phase has wrapped: 0.15 - 0.9 = -0.75, and adding
    // 1 gives 0.25 again.
    EXPECT_NEAR(lead < 0.0f ? lead + 1.0f : lead, 0.25f, 1e-4f);
    // reset clears the filters but keeps the phases.
    const float before = engine.channel(0).phase;
    engine.reset();
    EXPECT_EQ(engine.channel(0).phase, before);
    EXPECT_EQ(engine.channel(0).feedback, 0.0f);
}

TEST(LumiskaEngine, MakeupGainComesFromTheGridAtTheKnobs)
{
    struct Case
    {
        float rate, depth, mix;
    };
    const Case cases[] = {{0.35f, 0.85f, 0.95f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.3f, 0.0f}, {0.6f, 0.55f, 0.4f}};
    for (const auto& c : cases)
    {
        LumiskaEngine engine;
        engine.setControls(c.rate, c.depth, c.mix);
        // The lookup takes MIX before DEPTH, the reverse of setControls; swapping them would read
        // the wrong cell.
        const float dB = quorvane::lookupSliceStack9(quorvane::kLumiskaMakeupGrid, 5, c.rate, c.mix, c.depth);
        EXPECT_FLOAT_EQ(engine.getGainTarget(), std::pow(10.0f, dB / 20.0f)) << c.rate;
    }
    // A fixed value from one corner of the table, so that a mistake in the lookup, which both
    // sides above share, still shows.
    LumiskaEngine engine;
    engine.setControls(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(20.0f * std::log10(engine.getGainTarget()), 4.26f, 1e-4f);
}

// Only the process call is guarded; prepare and the buffers may allocate beforehand.
TEST(LumiskaEngine, ProcessAllocatesNothing)
{
    LumiskaEngine engine;
    engine.prepare(48000.0, 512);
    const auto in = uniformNoise(512, 1.0f, 4);
    std::vector<float> left(512), right(512);
    EXPECT_NO_ALLOCATION(engine.process(in.data(), in.data(), left.data(), right.data(), 512));
}
} // namespace
