#include "galdris/dsp/FirLowpass.h"
#include "galdris/dsp/StreamResampler.h"

#include "bench/support/IdentityResamplerRun.h"

#include <benchmark/benchmark.h>

// The stream resampler around a network that changes nothing, host blocks of 512 samples:
// "rtf" is compute seconds per second of host audio on one core, filters included.
namespace
{
void resampleThroughIdentity(benchmark::State& state, double modelRate, double hostRate)
{
    galdris::StreamResampler resampler(modelRate);
    resampler.prepare(hostRate, 512);
    quorvane_bench::runAroundIdentity(state, resampler, hostRate);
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
