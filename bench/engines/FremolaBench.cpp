#include "engines/FremolaEngine.h"
#include "engines/GenericAdapter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The harmonic tremolo through its adapter at the default knobs, 48 kHz, blocks of 512 of a
// guitar-level noisy sine.
void FremolaDefaultKnobs(benchmark::State& state)
{
    constexpr int block = 512;
    quorvane_engines::GenericAdapter<quorvane::FremolaEngine> adapter;
    adapter.setControls(0.4f,0.6f,0.0f);
    adapter.prepare(48000.0, block);

    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    for (int i = 0; i < block; ++i)
    {
        inL[static_cast<size_t>(i)] = 0.3f * std::sin(0.0575f * static_cast<float>(i)) + noise(random);
        inR[static_cast<size_t>(i)] = inL[static_cast<size_t>(i)] + noise(random);
    }

    for (auto _ : state)
    {
        adapter.process(inL.data(), inR.data(), outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double>(state.iterations()) * block;
    // Time per stereo sample frame, printed with its unit (e.g. "40ns").
    state.counters["per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(frames));
}
BENCHMARK(FremolaDefaultKnobs);
} // namespace
