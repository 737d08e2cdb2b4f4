#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane_bench
{
// Runs a prepared resampler (a process(in, out, n, callback) wrapper around a model callback)
// around a callback that changes nothing, host blocks of 512 samples of a sine. Sets "rtf":
// compute seconds per second of host audio on one core.
template <class Resampler>
void runAroundIdentity(benchmark::State& state, Resampler& resampler, double hostRate)
{
    constexpr int block = 512;
    std::vector<float> input(block);
    for (int i = 0; i < block; ++i)
        input[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(0.05 * i));
    std::vector<float> output(block);
    float* in = input.data();
    float* out = output.data();
    auto unchanged = [](float** i, float** o, int n) { std::copy(i[0], i[0] + n, o[0]); };
    for (auto _ : state)
    {
        resampler.process(&in, &out, block, unchanged);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["rtf"] = benchmark::Counter(block / hostRate, benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
}
} // namespace quorvane_bench
