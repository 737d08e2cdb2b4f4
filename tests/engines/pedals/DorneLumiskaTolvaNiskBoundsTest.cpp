/*
 * Drives four engines, chosen by kind number, through the eight corners of their three knobs and
 * checks that the output stays bounded and does not grow. Each corner is rendered twice, with
 * noise and with a sine, on a fresh adapter so that no state carries over. The levels of the first
 * and second second are gathered apart and then compared.
 */
#include "engines/EngineAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 512;

struct Level
{
    // Largest magnitude over both channels. A NaN or infinity counts as 1e30, so it fails the
    // limit instead of slipping through std::max.
    float peak = 0.0f;
    // Sum of squares over both channels, not a mean; the two seconds compare fairly because they
    // cover almost the same number of frames.
    double power = 0.0;
};

// Two seconds of a full-scale signal at one knob corner: the level of each second.
void renderCorner(int kind, float c1, float c2, float c3, const std::vector<float>& in,
                  Level (&seconds)[2])
{
    auto adapter = quorvane_engines::makeEngineAdapter(kind);
    adapter->setControls(c1, c2, c3);
    adapter->prepare(kRate, kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    for (size_t start = 0; start < in.size(); start += kBlock)
    {
        const int n = static_cast<int>(std::min<size_t>(kBlock, in.size() - start));
        adapter->process(in.data() + start, in.data() + start, left.data(), right.data(), n);
        // A block counts wholly for the second it starts in. The one starting at frame 47616 ends
        // at 48127 and belongs to the first, so the sums cover 48128 and 47872 frames.
        Level& level = seconds[start < static_cast<size_t>(kRate) ? 0 : 1];
        for (int i = 0; i < n; ++i)
            for (float y : {left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]})
            {
                level.peak = std::max(level.peak, std::isfinite(y) ? std::fabs(y) : 1e30f);
                level.power += static_cast<double>(y) * y;
            }
    }
}

void expectBoundedAtEveryCorner(int kind)
{
    std::vector<float> noise(2 * kRate), sine(2 * kRate);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        noise[i] = dist(random);
        sine[i] = static_cast<float>(std::sin(2.0 * M_PI * 110.0 * static_cast<double>(i) / kRate));
    }
    for (int corner = 0; corner < 8; ++corner)
        for (const auto* in : {&noise, &sine})
        {
            // Bits 0, 1 and 2 of corner set the three knobs: corner 5 gives 1, 0, 1.
            const float c1 = corner & 1 ? 1.0f : 0.0f, c2 = corner & 2 ? 1.0f : 0.0f,
                        c3 = corner & 4 ? 1.0f : 0.0f;
            Level seconds[2];
            renderCorner(kind, c1, c2, c3, *in, seconds);
            const auto where = ::testing::Message() << "kind " << kind << " knobs " << c1 << " "
                                                    << c2 << " " << c3
                                                    << (in == &noise ? " noise" : " sine");
            EXPECT_LT(seconds[0].peak, 32.0f) << where;
            EXPECT_LT(seconds[1].peak, 32.0f) << where;
            // No growth. Noise keeps its power; a sine may beat against the slow sweeps (the
            // chorus voices drift in and out of phase over seconds), so only its peak is held.
            if (in == &noise)
                EXPECT_LE(seconds[1].power, 1.25 * seconds[0].power + 1e-12) << where;
            else
                EXPECT_LE(seconds[1].peak, 2.0f * seconds[0].peak + 1e-6f) << where;
        }
}

TEST(EngineBounds, DorneStaysBoundedAtEveryKnobCorner)
{
    expectBoundedAtEveryCorner(1);
}

TEST(EngineBounds, LumiskaStaysBoundedAtEveryKnobCorner)
{
    expectBoundedAtEveryCorner(2);
}

TEST(EngineBounds, TolvaStaysBoundedAtEveryKnobCorner)
{
    expectBoundedAtEveryCorner(3);
}

TEST(EngineBounds, NiskStaysBoundedAtEveryKnobCorner)
{
    expectBoundedAtEveryCorner(4);
}
} // namespace
