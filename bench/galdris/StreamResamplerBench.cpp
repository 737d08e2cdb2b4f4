#include "galdris/FirLowpass.h"
#include "galdris/StreamResampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The stream resampler around a network that changes nothing, host blocks of 512 samples:
// "rtf" is compute seconds per second of host audio on one core, filters included.
namespace
{
void resampleThroughIdentity(benchmark::State& state, double modelRate, double hostRate)
{
    constexpr int block = 512;
    galdris::StreamResampler resampler(modelRate);
    resampler.prepare(hostRate, block);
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
    state.counters["preTaps"] = static_cast<double>(resampler.getPreFilter().taps.size());
    state.counters["latency"] = resampler.designLatency();
}

void Host44k1Model48k(benchmark::State& state) { resampleThroughIdentity(state, 48000.0, 44100.0); }
void Host96kModel48k(benchmark::State& state) { resampleThroughIdentity(state, 48000.0, 96000.0); }
void Host192kModel48k(benchmark::State& state) { resampleThroughIdentity(state, 48000.0, 192000.0); }

// The filter before converting a 48 kHz model down from a 192 kHz host: the largest design
// a usual model meets, run once per prepare.
void FirDesignAt192kHost(benchmark::State& state)
{
    galdris::FirLowpass filter;
    for (auto _ : state)
    {
        filter.design(192000.0, 24000.0);
        benchmark::DoNotOptimize(filter.taps.data());
    }
    state.counters["taps"] = static_cast<double>(filter.taps.size());
}

// A whole prepare at a 192 kHz host: converter tables and the filter.
void PrepareAt192kHost(benchmark::State& state)
{
    for (auto _ : state)
    {
        galdris::StreamResampler resampler(48000.0);
        resampler.prepare(192000.0, 512);
        benchmark::DoNotOptimize(resampler.designLatency());
    }
}
} // namespace

BENCHMARK(Host44k1Model48k);
BENCHMARK(Host96kModel48k);
BENCHMARK(Host192kModel48k);
BENCHMARK(FirDesignAt192kHost)->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareAt192kHost)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
