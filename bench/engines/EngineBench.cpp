// Each effect engine at its default knobs, 48 kHz, blocks of 512 of a guitar-level noisy sine:
// time per stereo sample frame.
#include "engines/EngineAdapter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
void engineAtDefaultKnobs(benchmark::State& state)
{
    constexpr int block = 512;
    // A new adapter already holds its pedal's default knobs.
    auto adapter = quorvane_engines::makeEngineAdapter(static_cast<int>(state.range(0)));
    adapter->prepare(48000.0, block);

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
        adapter->process(inL.data(), inR.data(), outL.data(), outR.data(), block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    const auto frames = static_cast<double>(state.iterations()) * block;
    // Printed with its unit (e.g. "127ns").
    state.counters["per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(frames));
}

const char* const kEngineNames[] = { "Ravolt", "Dorne", "Lumiska", "Tolva", "Nisk", "Fremola", "Quen", "Selm" };

const bool registered = [] {
    for (int kind = 0; kind < 8; ++kind)
        benchmark::RegisterBenchmark((std::string(kEngineNames[kind]) + "DefaultKnobs").c_str(), engineAtDefaultKnobs)
            ->Arg(kind);
    return true;
}();
} // namespace
