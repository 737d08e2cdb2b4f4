/*
 * Checks how a running chain fades when its amp or cabinet is switched off and on. Switching off
 * starts a 480-sample fade at once, while switching on first plays 4800 more samples of the
 * bypassed signal as a warm-up. A switch already set before the first block takes effect without a
 * fade. The amp tests also read the amp's share of each sample, which runChain collects from the
 * chain after each call.
 */
#include "tests/galdris/dsp/ChainStateTestSupport.h"
#include "tests/galdris/TestModels.h"

#include <gtest/gtest.h>

namespace
{
using galdris::ChainState;
using namespace galdris_test;

// A running chain, gate off, with an amp that doubles and has the given latency.
void prepareWithAmp(ChainState& chain, int maxBlock, int latency)
{
    chain.gate = 0;
    ProbeSettings s;
    s.gain = 2.0f;
    s.delay = latency;
    install(chain, chain.amp, probeModel(s));
    chain.prepare({ 48000.0, maxBlock });
    chain.ampBypassDelay.store(latency);
}

// A sawtooth that climbs 0.001 a sample from -0.4 and wraps after 977 samples. Neighbours differ,
// so a delay that is off by one sample fails the exact comparisons.
std::vector<float> ramp(size_t n)
{
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(i % 977) * 1e-3f - 0.4f;
    return out;
}

TEST(ChainStateSwitch, AmpOffFadesOutInTenMillisecondsToTheDrySignalDelayedByTheAmpLatency)
{
    const struct
    {
        // The dry delay is capped at 8190 samples, so a latency of 9000 is expected to give 8190.
        int maxBlock, latency, expectedDelay;
    } cases[] = { { 512, 100, 100 }, { 4096, 8190, 8190 }, { 4096, 9000, 8190 }, { 256, 0, 0 } };
    for (const auto& c : cases)
    {
        ChainState chain;
        prepareWithAmp(chain, c.maxBlock, c.latency);
        const auto in = ramp(40000);
        std::vector<float> shares;
        const auto warm = runChain(chain, std::vector<float>(in.begin(), in.begin() + 20000), c.maxBlock);
        chain.ampon = false;
        const auto out = runChain(chain, std::vector<float>(in.begin() + 20000, in.end()), c.maxBlock, &shares);

        for (int i = 0; i < 479; ++i)
            ASSERT_NEAR(shares[static_cast<size_t>(i)], 1.0f - static_cast<float>(i + 1) / 480.0f, 1e-5f) << i;
        ASSERT_LT(shares[478], 0.01f);
        for (size_t i = 481; i < shares.size(); ++i)
            ASSERT_EQ(shares[i], 0.0f) << i;
        // The dry signal reaches back to input from before the switch: at i = 481 with a delay of
        // 8190 it is in[12291]. The delay line must therefore be fed while the amp is still on.
        for (size_t i = 481; i < out.size(); ++i)
            ASSERT_EQ(out[i], in[20000 + i - static_cast<size_t>(c.expectedDelay)]) << c.latency << " " << i;
    }
}

TEST(ChainStateSwitch, AmpOnWaitsOutTheWarmUpThenFadesIn)
{
    ChainState chain;
    prepareWithAmp(chain, 512, 0);
    chain.ampon = false;
    runChain(chain, ramp(2000), 512); // off from the first block
    chain.ampon = true;
    const auto in = ramp(8000);
    std::vector<float> shares;
    const auto out = runChain(chain, in, 512, &shares);
    for (size_t i = 0; i < 4800; ++i)
    {
        ASSERT_EQ(shares[i], 0.0f) << i;
        ASSERT_EQ(out[i], in[i]) << i;
    }
    // The first faded sample, 4800, already has a share of 1/480. A model change differs by one:
    // there sample 4800 still has share 0.
    for (int i = 4800; i < 5279; ++i)
        ASSERT_NEAR(shares[static_cast<size_t>(i)], static_cast<float>(i - 4799) / 480.0f, 1e-5f) << i;
    for (size_t i = 5281; i < out.size(); ++i)
        ASSERT_EQ(out[i], 2.0f * in[i]) << i;
}

TEST(ChainStateSwitch, CabinetOffFadesToTheUndelayedSignalAndBackOnAfterTheWarmUp)
{
    ChainState chain;
    chain.gate = 0;
    ProbeSettings cab;
    cab.format = "IR";
    cab.gain = 0.5f;
    install(chain, chain.cabinet, probeModel(cab));
    chain.prepare({ 48000.0, 512 });
    chain.ampBypassDelay.store(300); // no amp: nothing is delayed
    const auto in = ramp(6000);
    runChain(chain, in, 512);

    chain.cabon = false;
    auto out = runChain(chain, in, 512);
    // Sample 239 has done 240 of 480 steps, so the gain is midway between the cabinet's 0.5 and
    // the bypass's 1, which is 0.75.
    EXPECT_NEAR(out[239], in[239] * 0.75f, 1e-4f) << "half-way through the fade";
    for (size_t i = 481; i < out.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << i;

    chain.cabon = true;
    out = runChain(chain, in, 512);
    EXPECT_EQ(out[4799], in[4799]);
    EXPECT_EQ(out[5500], in[5500] * 0.5f);
}

TEST(ChainStateSwitch, SwitchesAdoptAtOnceOnTheFirstBlock)
{
    ChainState chain;
    prepareWithAmp(chain, 512, 50);
    // Cleared after prepare but before any audio, so the amp is never heard and no fade is due.
    chain.ampon = false;
    const auto in = ramp(1024);
    std::vector<float> shares;
    const auto out = runChain(chain, in, 512, &shares);
    EXPECT_EQ(shares.front(), 0.0f);
    EXPECT_EQ(out[0], 0.0f) << "the delayed dry signal starts from the silent ring";
    EXPECT_EQ(out[600], in[550]);
}
} // namespace
