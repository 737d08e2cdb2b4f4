/*
 * Compares the adapter with the engine it wraps, sample for sample, on a two-tone signal held in
 * memory. One test pits a factory-made adapter against one with explicit knobs and rate, another
 * drives adapter and bare engine through the same calls, and the last counts allocations. The
 * comparisons cover the left output only.
 */
#include "engines/RavoltAdapter.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> testSignal()
{
    std::vector<float> x(3000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.4f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::sin(0.31f * static_cast<float>(i));
    return x;
}

std::vector<float> renderLeft(quorvane_engines::EngineAdapter& adapter, const std::vector<float>& in)
{
    std::vector<float> outL(in.size()), outR(in.size());
    adapter.process(in.data(), in.data(), outL.data(), outR.data(), static_cast<int>(in.size()));
    return outL;
}

TEST(RavoltAdapter, NewAdapterHasTheDefaultKnobsAnd48k)
{
    const auto input = testSignal();
    auto fresh = quorvane_engines::makeEngineAdapter(0);
    fresh->prepare(0.0, 512); // no rate yet: the engine falls back to its 48 kHz
    quorvane_engines::RavoltAdapter explicitDefaults;
    explicitDefaults.setControls(0.4f, 0.5f, 0.7f);
    explicitDefaults.prepare(48000.0, 512);
    // Float vectors are compared for exact equality, so even a tiny difference in a knob or in the
    // rate would show.
    EXPECT_EQ(renderLeft(*fresh, input), renderLeft(explicitDefaults, input));
}

TEST(RavoltAdapter, ForwardsControlsAndReset)
{
    const auto input = testSignal();
    quorvane_engines::RavoltAdapter adapter;
    quorvane::RavoltEngine engine;
    adapter.setControls(0.9f, 0.1f, 0.6f);
    engine.setControls(0.9f, 0.1f, 0.6f);
    adapter.prepare(44100.0, 256);
    engine.prepare(44100.0, 256);

    std::vector<float> outL(input.size()), outR(input.size());
    // Renders all 3000 samples in one call, as renderLeft does, although both sides were prepared
    // for 256.
    engine.process(input.data(), input.data(), outL.data(), outR.data(), static_cast<int>(input.size()));
    EXPECT_EQ(renderLeft(adapter, input), outL);

    adapter.reset();
    engine.reset();
    // Both sides now hold state from the first pass, so a reset that never reached the engine
    // would leave this second render different.
    engine.process(input.data(), input.data(), outL.data(), outR.data(), static_cast<int>(input.size()));
    EXPECT_EQ(renderLeft(adapter, input), outL);
}

TEST(RavoltAdapter, ProcessDoesNotAllocate)
{
    auto adapter = quorvane_engines::makeEngineAdapter(0);
    adapter->prepare(48000.0, 512);
    std::vector<float> in(512, 0.3f), outL(512), outR(512);
    EXPECT_NO_ALLOCATION({
        adapter->setControls(0.2f, 0.8f, 0.9f);
        adapter->process(in.data(), in.data(), outL.data(), outR.data(), 512);
        adapter->reset();
    });
}
} // namespace
