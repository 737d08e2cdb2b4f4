/*
 * Checks, as tables of inputs and whole expected plans, how delays and total latency are worked
 * out for one or two amp chains. The helpers build a basic input, extend it to two chains and
 * change single fields, so a row shows only what sets it apart. Plug-in rows reserve a fixed
 * margin for aligning two chains, while standalone rows delay only the chain that is ahead. Later
 * tests add cabinet latency and vary the sample rate.
 */
#include "galdris/dsp/LatencyPlan.h"

#include <gtest/gtest.h>

namespace
{
using galdris::LatencyInputs;
using galdris::LatencyPlan;

enum Host
{
    standalone,
    plugin
};

// Both chains get the same latencies, but the second amp is not marked as loaded here, so its
// figures stay without effect until a test sets secondAmpLoaded.
LatencyInputs inputs(Host host, int amp, int cab = 0)
{
    LatencyInputs in;
    in.sampleRate = 48000.0;
    in.ampLatency = amp;
    in.cabinetLatency = cab;
    in.secondAmpLatency = amp;
    in.secondCabinetLatency = cab;
    in.reportsLatency = host == plugin;
    in.engaged = true;
    in.ampOn = true;
    return in;
}

// Amp and cabinet latencies are zero, so whatever delay appears in a plan comes from the measured
// lag or the pair margin alone.
LatencyInputs twoChains(Host host, int lag, bool twoAmps = true)
{
    auto in = inputs(host, 0);
    in.secondAmpLoaded = true;
    in.measuredLag = lag;
    in.twoAmps = twoAmps;
    return in;
}

// The input is taken by value, so a change stays inside its own row. The plain function pointer
// accepts only lambdas that capture nothing.
LatencyInputs with(LatencyInputs in, void (*change)(LatencyInputs&))
{
    change(in);
    return in;
}

TEST(LatencyPlan, RowsOfOneAndTwoChainsInBothHosts)
{
    struct Case
    {
        const char* what;
        LatencyInputs in;
        LatencyPlan expected; // first, second, amp bypass, board dry, latency
    };
    // In the plug-in rows the first chain takes the full margin of 54 and the second takes 54
    // minus the lag: lag 20 gives 34, lag -5 gives 59, and lag 100 stops at 0. The total stays 54
    // throughout, and an amp of 10 still counts 10 when it is off or disengaged. Standalone drops
    // latency that is not in use: the capture of 30 gives 0 with the amp off. Mono output removes
    // the pair delays in both hosts.
    const Case cases[] = {
        { "standalone, zero-latency capture", inputs(standalone, 0), { 0, 0, 0, 0, 0 } },
        { "standalone, amp off", with(inputs(standalone, 0), [](LatencyInputs& i) { i.ampOn = false; }), { 0, 0, 0, 0, 0 } },
        { "standalone, disengaged", with(inputs(standalone, 30), [](LatencyInputs& i) { i.engaged = false; }), { 0, 0, 0, 0, 0 } },
        { "standalone, resampled capture", inputs(standalone, 30), { 0, 0, 0, 0, 30 } },
        { "standalone, resampled capture, amp off", with(inputs(standalone, 30), [](LatencyInputs& i) { i.ampOn = false; }), { 0, 0, 0, 0, 0 } },
        { "plug-in, one amp of 10", inputs(plugin, 10), { 0, 0, 10, 10, 10 } },
        { "plug-in, one amp of 10, disengaged", with(inputs(plugin, 10), [](LatencyInputs& i) { i.engaged = false; }), { 0, 0, 10, 10, 10 } },
        { "plug-in, one amp of 10, amp off", with(inputs(plugin, 10), [](LatencyInputs& i) { i.ampOn = false; }), { 0, 0, 10, 10, 10 } },
        // ceil(48000 x 1.12 ms) = ceil(53.76) = 54
        { "plug-in, two amps, lag 0", twoChains(plugin, 0), { 54, 54, 0, 54, 54 } },
        { "plug-in, two amps, lag 20", twoChains(plugin, 20), { 54, 34, 0, 54, 54 } },
        { "plug-in, two amps, lag -5", twoChains(plugin, -5), { 54, 59, 0, 54, 54 } },
        { "plug-in, two amps, lag 100", twoChains(plugin, 100), { 54, 0, 0, 54, 54 } },
        { "plug-in, two players, lag 20", twoChains(plugin, 20, false), { 54, 34, 0, 54, 54 } },
        { "plug-in, mono output", with(twoChains(plugin, 20), [](LatencyInputs& i) { i.monoOutput = true; }), { 0, 0, 0, 0, 0 } },
        { "standalone, two amps, lag 20", twoChains(standalone, 20), { 20, 0, 0, 0, 20 } },
        { "standalone, two amps, lag 20, amp off", with(twoChains(standalone, 20), [](LatencyInputs& i) { i.ampOn = false; }), { 20, 0, 0, 0, 20 } },
        { "standalone, two amps, lag 20, disengaged", with(twoChains(standalone, 20), [](LatencyInputs& i) { i.engaged = false; }), { 20, 0, 0, 0, 0 } },
        { "standalone, two players, lag 20", twoChains(standalone, 20, false), { 0, 0, 0, 0, 0 } },
        // A leading second chain in "Two amps": the algorithm delays the second chain by the lead.
        { "standalone, two amps, lag 0", twoChains(standalone, 0), { 0, 0, 0, 0, 0 } },
        { "standalone, two amps, lag -5", twoChains(standalone, -5), { 0, 5, 0, 0, 0 } },
        { "standalone, mono output", with(twoChains(standalone, 20), [](LatencyInputs& i) { i.monoOutput = true; }), { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(galdris::latencyPlan(c.in), c.expected) << c.what;
}

TEST(LatencyPlan, AResampledCabinetCountsInItsChainsLatency)
{
    struct Case
    {
        const char* what;
        LatencyInputs in;
        LatencyPlan expected;
    };
    // Only the second chain is changed, to 40 + 47 = 87 samples; the measured lag is left alone,
    // so the pair delays come out equal.
    auto secondChainSlower = [](LatencyInputs in)
    {
        in.secondAmpLoaded = true;
        in.secondAmpLatency = 40;
        in.secondCabinetLatency = 47;
        return in;
    };
    // In the last row the pair delay is 54 + 30 = 84, and the total is that plus the first chain's
    // 10 + 47, which makes 141. The dry path of the board has to wait for the same 141, while the
    // amp bypass covers just the amp's 10.
    const Case cases[] = {
        // The amp-off path is delayed by the amp's share only: the cabinet still runs behind it.
        { "plug-in, amp 10 and cabinet 47", inputs(plugin, 10, 47), { 0, 0, 10, 57, 57 } },
        { "standalone, amp 10 and cabinet 47", inputs(standalone, 10, 47), { 0, 0, 0, 0, 57 } },
        { "standalone, amp off, cabinet 47", with(inputs(standalone, 10, 47), [](LatencyInputs& i) { i.ampOn = false; }), { 0, 0, 0, 0, 47 } },
        // Chains of 57 and 87: the pair grows by the second chain's extra 30.
        { "plug-in, second chain slower", secondChainSlower(inputs(plugin, 10, 47)), { 84, 84, 10, 141, 141 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(galdris::latencyPlan(c.in), c.expected) << c.what;
}

TEST(LatencyPlan, ThePairMarginFollowsTheSampleRate)
{
    auto in = twoChains(plugin, 0);
    // The products are 49.392, 107.52 and 215.04 samples, so rounding up is what gives 50, 108 and
    // 216; rounding to nearest would fail at 44.1 and 192 kHz.
    for (auto [rate, pair] : { std::pair { 44100.0, 50 }, { 96000.0, 108 }, { 192000.0, 216 } })
    {
        in.sampleRate = rate;
        EXPECT_EQ(galdris::latencyPlan(in).latency, pair) << rate; // ceil(rate x 1.12 ms)
    }
}
} // namespace
