/*
 * Renders test signals through a stereo pedal engine and compares the outputs with closed
 * formulas, with bounds or with a second engine. An engine usually comes from preparedEngine,
 * where the knobs are set before prepare, and goes through render, which hands over both channels
 * together. Clipper and smoother state lasts between calls, so a comparison starts from fresh
 * engines given the same input. Exact equality is asked where both sides should run the same
 * arithmetic, a tolerance where the expected value is computed separately.
 */
#include "engines/pedals/RavoltEngine.h"
#include "tests/engines/EngineSignals.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{
using quorvane::RavoltEngine;

struct Stereo
{
    std::vector<float> left, right;
};

// Knobs go in before prepare, so the level smoother starts on its target; the same call after
// prepare makes it glide, as the LEVEL test relies on.
RavoltEngine preparedEngine(float drive, float tone, float level, double rate = 48000.0)
{
    RavoltEngine engine;
    engine.setControls(drive, tone, level);
    engine.prepare(rate, 512);
    return engine;
}

// Renders in blocks of 512, as the board would.
Stereo render(RavoltEngine& engine, const std::vector<float>& inL, const std::vector<float>& inR)
{
    auto [left, right] = quorvane_test::renderStereo(engine, inL, inR);
    // Structured bindings are not moved on their own here, so std::move spares two vector copies.
    return {std::move(left), std::move(right)};
}

std::vector<float> sine(double hz, double peak, size_t n, double rate = 48000.0)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(peak * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    return x;
}

TEST(RavoltEngine, CompensationTableInterpolatesOverDrive)
{
    struct Case
    {
        float drive, expectedDb;
    };
    // The gain in dB falls from 4.96 at drive 0 through 0 at drive 0.4 to -2.62 at drive 1.
    const Case cases[] = {
        {0.4f, 0.0f}, {1.0f, -2.62f}, {0.05f, 4.225f}, {0.0f, 4.96f}, {0.95f, -2.60f}, {0.33f, 0.693f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(RavoltEngine::compensationDb(c.drive), c.expectedDb, 1e-4f) << c.drive;
}

TEST(RavoltEngine, OffsetTransientAfterPrepareAndResetDecaysToSilence)
{
    for (bool viaReset : {false, true})
    {
        auto engine = preparedEngine(0.4f, 0.5f, 0.7f);
        if (viaReset)
        {
            const auto noise = sine(440.0, 0.8, 4800);
            render(engine, noise, noise);
            engine.reset();
        }
        const std::vector<float> silence(48000, 0.0f);
        float out[2][2];
        // One frame per call, so that the clipper state can be read after the first frame and
        // again after the second.
        engine.process(silence.data(), silence.data(), out[0], out[1], 1);
        // The clipper answers the constant 0.11 with its mean over 0..0.11, then with tanh(0.11).
        EXPECT_NEAR(engine.channel(0).previousClipOutput, std::log(std::cosh(0.11)) / 0.11, 1e-6);
        // For small x, ln(cosh(x)) / x is close to x / 2: here 0.0549 against 0.055, hence the
        // wider tolerance.
        EXPECT_NEAR(engine.channel(0).previousClipOutput, 0.055, 1e-3);
        EXPECT_NE(out[0][0], 0.0f);
        EXPECT_EQ(out[0][0], out[1][0]);

        engine.process(silence.data(), silence.data(), out[0], out[1], 1);
        // A constant clipper input takes the tanh branch.
        EXPECT_FLOAT_EQ(engine.channel(0).previousClipOutput, std::tanh(0.11f));

        const Stereo rest = render(engine, silence, silence);
        float tailPeak = 0.0f;
        // The first half second may still ring; from frame 24000 on both channels have to be
        // quiet.
        for (size_t i = 24000; i < rest.left.size(); ++i)
            tailPeak = std::max({tailPeak, std::fabs(rest.left[i]), std::fabs(rest.right[i])});
        EXPECT_LT(tailPeak, 1e-6f) << (viaReset ? "after reset" : "after prepare");
        // Without this, an engine with no transient would pass the tail check.
        EXPECT_GT(std::fabs(rest.left[0]), 1e-3f);
    }
}

TEST(RavoltEngine, FullScaleInputAtTheKnobCornersStaysFinite)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> noise(24000);
    for (auto& x : noise)
        x = uniform(random);
    auto fullSine = sine(1000.0, 1.0, 24000);
    // The square wave jumps by 2 at once: the clipper's largest steps.
    std::vector<float> square(24000);
    // The sign flips after 24 frames, which makes a 1 kHz square at 48 kHz.
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;

    // Each bit of corner puts one knob at an end: 5 is binary 101, so drive 1, tone 0, level 1.
    for (int corner = 0; corner < 8; ++corner)
    {
        const float drive = corner & 1 ? 1.0f : 0.0f;
        const float tone = corner & 2 ? 1.0f : 0.0f;
        const float level = corner & 4 ? 1.0f : 0.0f;
        for (const std::vector<float>* signal : {&noise, &fullSine, &square})
        {
            // A fresh engine per signal, so that a failure does not depend on the signal before
            // it.
            auto engine = preparedEngine(drive, tone, level);
            const Stereo out = render(engine, *signal, *signal);
            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                    << "corner " << corner << " sample " << i;
                ASSERT_LT(std::fabs(out.left[i]), 3.98f) << "corner " << corner << " sample " << i;
            }
        }
    }
}

// Power of the components at k x fundamental, over a window of whole cycles.
double harmonicAmplitude(const std::vector<float>& x, size_t start, size_t length, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[start + i] * std::cos(phase);
        im += x[start + i] * std::sin(phase);
    }
    return std::hypot(re, im) * 2.0 / static_cast<double>(length);
}

// Root of the summed squares of harmonics 2 to 20, over the fundamental. Harmonic 20 is 20 kHz,
// still below the 24 kHz Nyquist limit.
double totalHarmonicDistortion(const std::vector<float>& x, size_t start)
{
    constexpr size_t window = 4800; // 100 cycles of 1 kHz
    const double fundamental = harmonicAmplitude(x, start, window, 1000.0, 48000.0);
    double harmonics = 0.0;
    for (int k = 2; k <= 20; ++k)
    {
        const double a = harmonicAmplitude(x, start, window, 1000.0 * k, 48000.0);
        harmonics += a * a;
    }
    return std::sqrt(harmonics) / fundamental;
}

TEST(RavoltEngine, DistortionGrowsWithDrive)
{
    // Half a second to settle, then the 4800 frames that are measured.
    const auto input = sine(1000.0, 0.1, 24000 + 4800);
    double previous = 0.0;
    double first = 0.0;
    for (int step = 0; step <= 20; ++step)
    {
        const float drive = 0.05f * static_cast<float>(step);
        auto engine = preparedEngine(drive, 0.5f, 0.7f);
        const Stereo out = render(engine, input, input);
        const double thd = totalHarmonicDistortion(out.left, 24000);
        EXPECT_GE(thd, previous) << "drive " << drive;
        if (step == 0)
            first = thd;
        previous = thd;
    }
    EXPECT_GT(previous, 10.0 * first); // the whole DRIVE range makes a real difference
}

TEST(RavoltEngine, RateZeroOrBelowBehavesAs48k)
{
    const auto input = sine(220.0, 0.5, 6000);
    auto reference = preparedEngine(0.7f, 0.3f, 0.6f, 48000.0);
    const Stereo expected = render(reference, input, input);
    // Both rates must lead to the same coefficients as 48000, as the samples are compared with no
    // tolerance.
    for (double rate : {0.0, -44100.0})
    {
        auto engine = preparedEngine(0.7f, 0.3f, 0.6f, rate);
        const Stereo out = render(engine, input, input);
        EXPECT_EQ(out.left, expected.left) << rate;
        EXPECT_EQ(out.right, expected.right) << rate;
    }
}

TEST(RavoltEngine, ChannelsAreIndependent)
{
    const auto input = sine(330.0, 0.4, 4800);
    const std::vector<float> silence(input.size(), 0.0f);
    auto both = preparedEngine(0.6f, 0.5f, 0.7f);
    auto leftOnly = preparedEngine(0.6f, 0.5f, 0.7f);
    auto rightOnly = preparedEngine(0.6f, 0.5f, 0.7f);
    const Stereo a = render(both, input, input);
    const Stereo b = render(leftOnly, input, silence);
    const Stereo c = render(rightOnly, silence, input);
    EXPECT_EQ(a.left, a.right);
    // Driving one side alone must give the very samples of driving both, so state shared between
    // the channels shows up here.
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(c.right, a.left);
    EXPECT_EQ(c.left, b.right); // silence gives the same offset transient on either side
}

TEST(RavoltEngine, LevelGlidesWithAnEightMillisecondSmoother)
{
    // Only LEVEL differs, so the outputs differ by the ratio of the smoothed output levels,
    // which falls by (1 - k) per frame with k = 1 - exp(-1 / 384).
    const auto input = sine(500.0, 0.3, 2000);
    auto steady = preparedEngine(0.4f, 0.5f, 0.7f);
    auto falling = preparedEngine(0.4f, 0.5f, 0.7f);
    // Called after prepare, so LEVEL glides from 0.7 down instead of starting at 0.
    falling.setControls(0.4f, 0.5f, 0.0f);
    const Stereo a = render(steady, input, input);
    const Stereo b = render(falling, input, input);
    for (size_t i : {0u, 100u, 383u, 1000u})
    {
        // Near a zero crossing the quotient would be mostly rounding error.
        if (std::fabs(a.left[i]) < 1e-3f)
            continue;
        // The exponent has i + 1 because the smoother has already stepped once by the first output
        // frame.
        const double expected = std::exp(-static_cast<double>(i + 1) / 384.0);
        EXPECT_NEAR(b.left[i] / a.left[i], expected, 1e-4) << i;
    }
    // 384 frames are 8 ms at 48 kHz, one time constant: the ratio is down to 0.368.
    EXPECT_NEAR(b.left[383] / a.left[383], std::exp(-1.0), 1e-3);
}

TEST(RavoltEngine, SetControlsClampsTheKnobs)
{
    const auto input = sine(700.0, 0.3, 2048);
    auto clamped = preparedEngine(1.0f, 0.0f, 1.0f);
    // These clamp to 1, 0 and 1, the knobs of the other engine.
    auto outside = preparedEngine(3.0f, -2.0f, 1.5f);
    EXPECT_EQ(render(outside, input, input).left, render(clamped, input, input).left);
}

TEST(RavoltEngine, ProcessAndControlsDoNotAllocate)
{
    auto engine = preparedEngine(0.4f, 0.5f, 0.7f);
    const auto input = sine(1000.0, 0.5, 512);
    // Made outside the guarded block, where their own allocation would count.
    std::vector<float> outL(512), outR(512);
    EXPECT_NO_ALLOCATION({
        engine.setControls(0.9f, 0.2f, 0.5f);
        engine.process(input.data(), input.data(), outL.data(), outR.data(), 512);
        engine.reset();
        engine.process(input.data(), input.data(), outL.data(), outR.data(), 512);
    });
}

TEST(RavoltClipper, DividedDifferenceErrorAtLargeInputs)
{
    // In float, F(u) = ln cosh u carries about 1e-6 absolute rounding at |u| of 5 to 15, so a
    // divided difference over a step just above 0.0001 is off by up to about 1 %: measured here
    // against the same quotient in double over the same float inputs, and held to that size.
    double worst = 0.0;
    for (float u0 = 5.0f; u0 <= 15.0f; u0 += 0.0137f)
        for (float step : {1.01e-4f, 1.1e-4f, 1.5e-4f, 2e-4f})
            for (float sign : {1.0f, -1.0f})
            {
                // The sign repeats the steps on the negative side, where the quotient is near -1
                // instead of 1.
                const float a = sign * u0, b = sign * (u0 + step);
                const float y = (RavoltEngine::clipperAntiderivative(b)
                                 - RavoltEngine::clipperAntiderivative(a))
                                / (b - a);
                const auto lnCosh = [](double u) {
                    // ln cosh u without forming cosh: |u| + ln(1 + e^(-2|u|)) - ln 2.
                    return std::fabs(u) + std::log1p(std::exp(-2.0 * std::fabs(u))) - std::log(2.0);
                };
                // Divides by the step the two floats really make, so the rounding of u0 + step is
                // not counted as the clipper's error.
                const double exact = (lnCosh(b) - lnCosh(a)) / (static_cast<double>(b) - a);
                worst = std::max(worst, std::fabs(y - exact) / std::fabs(exact));
            }
    RecordProperty("worstRelativeError", std::to_string(worst));
    std::printf("clipper divided difference: worst relative error %.4g\n", worst);
    // Twice the error of about 1 % described above.
    EXPECT_LT(worst, 0.02);
}
} // namespace
