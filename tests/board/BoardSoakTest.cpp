/*
 * Plays long stretches of synthetic audio through the whole effect board while the chain order,
 * the pedal switches and the knobs change at random between blocks. The loop is a template over
 * the signal source, so noise and plucked strings go through the same checks: finite samples, a
 * level bound, no allocations and some sound at the end. Audio and changes come from separate
 * generators with fixed seeds, so a run with the same length makes the same draws again. A bad
 * sample stops its own case at once, while the totals are judged after the last block.
 */
#include "board/EngineSpec.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/BoardHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>

namespace
{
using quorvane_test::BoardHarness;
using W = juce::AudioProcessor::WrapperType;

constexpr double kRate = 48000.0;

// Seconds of audio per case; QUORVANE_SOAK_SECONDS asks for a longer run.
double soakSeconds()
{
    // atof gives 0 for text it cannot read, so such text falls back to 30 s just as zero or a
    // negative number does.
    if (const char* text = std::getenv("QUORVANE_SOAK_SECONDS"))
        if (const double seconds = std::atof(text); seconds > 0.0)
            return seconds;
    return 30.0;
}

// A guitar-like test signal: plucked strings (decaying harmonics, brighter at the attack)
// at random pitches and strengths, one every 0.15 to 1.2 s.
class Plucks
{
public:
    explicit Plucks(unsigned seed) : random(seed) {}

    float next()
    {
        // The counter starts at 0, so the first call plucks at once; after that a gap of 0.15 s
        // means 7200 calls until the next pluck.
        if (--untilNext <= 0)
            pluck();
        float sum = 0.0f;
        for (int h = 0; h < kHarmonics; ++h)
        {
            sum += amplitude[static_cast<size_t>(h)] * std::sin(phase[static_cast<size_t>(h)]);
            // Wrapping at two pi keeps the phase small; a float that grew for minutes would lose
            // the precision of the added step.
            phase[static_cast<size_t>(h)] = std::fmod(phase[static_cast<size_t>(h)] + increment[static_cast<size_t>(h)], 6.2831855f);
            amplitude[static_cast<size_t>(h)] *= decay[static_cast<size_t>(h)];
        }
        return sum;
    }

private:
    static constexpr int kHarmonics = 8;

    void pluck()
    {
        std::uniform_real_distribution<float> pitch(82.0f, 660.0f), level(0.05f, 0.8f), gap(0.15f, 1.2f);
        const float f0 = pitch(random), strength = level(random);
        for (int h = 0; h < kHarmonics; ++h)
        {
            const float f = f0 * static_cast<float>(h + 1);
            // The step is in radians per sample: 480 Hz at 48 kHz gives 6.283 / 100, about 0.063.
            // The cap keeps the frequency below half the sample rate.
            increment[static_cast<size_t>(h)] = 6.2831855f * std::min(f, 20000.0f) / static_cast<float>(kRate);
            // Added rather than assigned, so a new pluck lands on what still rings. The phase is
            // left alone too, which keeps the sine from jumping at the attack.
            amplitude[static_cast<size_t>(h)] += strength / static_cast<float>(h + 1);
            // Upper harmonics die faster: 1.5 s for the fundamental down to 0.2 s.
            const float seconds = 1.5f / static_cast<float>(h + 1) + 0.05f;
            // A factor applied once per sample: the fundamental, with 1.55 s, falls to 1/e of its
            // level after 74400 samples.
            decay[static_cast<size_t>(h)] = std::exp(-1.0f / (seconds * static_cast<float>(kRate)));
        }
        untilNext = static_cast<int>(gap(random) * static_cast<float>(kRate));
    }

    std::mt19937 random;
    std::array<float, kHarmonics> phase {}, increment {}, amplitude {}, decay {};
    int untilNext = 0;
};

class Noise
{
public:
    explicit Noise(unsigned seed) : random(seed) {}
    float next() { return uniform(random); }

private:
    std::mt19937 random;
    std::uniform_real_distribution<float> uniform { -0.5f, 0.5f };
};

// One run of the soak: plucked picks the source, and maxBlock is both the size given to prepare
// and the largest block drawn at random.
struct SoakCase
{
    const char* name;
    bool plucked;
    W wrapper;
    int maxBlock;
    float bound; // the standalone limiter's ceiling, or the slots' clamp before a 0 dB master
};

// The source is taken by value, so each case plays its own generator from the start. The seed
// given here drives only the block sizes and the changes to the board.
template <class Source>
void soak(const SoakCase& c, Source source, unsigned seed)
{
    BoardHarness harness(c.wrapper);
    for (const auto& spec : kEngineSpecs)
        harness.set(juce::String(spec.id) + "_on", 1.0f);
    harness.prepare(kRate, c.maxBlock);

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> blockSize(1, c.maxBlock), kind(0, kNumEngines - 1), knob(1, 3);
    std::uniform_real_distribution<float> chance(0.0f, 1.0f);
    std::array<int, 8> order {};
    std::iota(order.begin(), order.end(), 0);
    std::array<bool, kNumEngines> engaged {};
    // Mirrors the switches turned on above, so a toggle can flip a pedal without reading the
    // parameter back; each later switch change must update both.
    engaged.fill(true);

    std::vector<float> inL(static_cast<size_t>(c.maxBlock)), inR(inL.size()), outL(inL.size()), outR(inL.size());
    const auto total = static_cast<long long>(soakSeconds() * kRate);
    std::int64_t allocations = 0;
    double energy = 0.0;
    int reorders = 0, toggles = 0;
    for (long long done = 0; done < total;)
    {
        // Changes land between blocks at random moments, as a host's automation would.
        if (chance(random) < 0.004f)
        {
            std::shuffle(order.begin(), order.end(), random);
            harness.setOrder(order);
            ++reorders;
        }
        if (chance(random) < 0.01f)
        {
            const int k = kind(random);
            engaged[static_cast<size_t>(k)] = ! engaged[static_cast<size_t>(k)];
            harness.set(juce::String(kEngineSpecs[static_cast<size_t>(k)].id) + "_on", engaged[static_cast<size_t>(k)] ? 1.0f : 0.0f);
            ++toggles;
        }
        // Random toggles alone would leave about half the pedals off for most of the run, so the
        // full chain is brought back about once in 400 blocks.
        if (chance(random) < 0.0025f) // back to the whole board now and then
            for (int k = 0; k < kNumEngines; ++k)
                if (! engaged[static_cast<size_t>(k)])
                {
                    engaged[static_cast<size_t>(k)] = true;
                    harness.set(juce::String(kEngineSpecs[static_cast<size_t>(k)].id) + "_on", 1.0f);
                }
        if (chance(random) < 0.02f)
        {
            const auto& spec = kEngineSpecs[static_cast<size_t>(kind(random))];
            harness.set(juce::String(spec.id) + "_k" + juce::String(knob(random)), chance(random));
        }

        // The last block is cut short so that the run ends exactly on the total.
        const int n = static_cast<int>(std::min<long long>(blockSize(random), total - done));
        for (int i = 0; i < n; ++i)
        {
            inL[static_cast<size_t>(i)] = source.next();
            // Takes a second sample from the source, so the channels are related but not equal and
            // a mix-up between them can change the output.
            inR[static_cast<size_t>(i)] = 0.8f * inL[static_cast<size_t>(i)] + 0.2f * source.next();
        }
        {
            // The guard lives only in this inner scope, so the parameter changes and the signal
            // generation above are not counted.
            quorvane_test::AllocationGuard guard;
            harness.process(inL.data(), inR.data(), n, outL.data(), outR.data());
            allocations += guard.count();
        }
        for (int i = 0; i < n; ++i)
        {
            const float l = outL[static_cast<size_t>(i)], r = outR[static_cast<size_t>(i)];
            // The finite test is needed beside the bound, because a NaN compares false with every
            // limit and would pass it.
            if (! std::isfinite(l) || ! std::isfinite(r) || std::fabs(l) > c.bound || std::fabs(r) > c.bound)
            {
                // FAIL returns from this function only; the calling test goes on with its next
                // case.
                FAIL() << c.name << ": sample " << done + i << " is " << l << ", " << r;
            }
            energy += static_cast<double>(l) * l + static_cast<double>(r) * r;
        }
        done += n;
    }
    EXPECT_NO_ALLOCATIONS(allocations) << c.name;
    EXPECT_GT(energy, 0.0) << c.name << ": the board went silent";
    // Without any change the run would prove little. At 30 s and blocks of 1 to 64 samples there
    // are about 44300 blocks, so about 177 reorders are expected.
    EXPECT_GT(reorders, 0) << c.name;
    EXPECT_GT(toggles, 0) << c.name;
}

TEST(BoardSoak, WholeBoardStaysFiniteBoundedAndAllocationFreeUnderReordersAndToggles)
{
    const SoakCase cases[] = {
        {"noise, standalone, blocks up to 64", false, W::wrapperType_Standalone, 64, 0.98f + 1e-5f},
        {"plucks, plug-in, blocks up to 256", true, W::wrapperType_Undefined, 256, 3.98f + 1e-4f},
    };
    // Sources get seeds 1 and 2, the board changes 101 and 102, so no two generators share a
    // sequence.
    unsigned seed = 1;
    for (const auto& c : cases)
    {
        if (c.plucked)
            soak(c, Plucks(seed), seed + 100);
        else
            soak(c, Noise(seed), seed + 100);
        ++seed;
    }
}
} // namespace
