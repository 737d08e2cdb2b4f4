/*
 * Measures the resampling container in steady streaming for four pairs of model and host rate, and
 * separately the cost of setting one up. Streaming runs reset the container first and then hand it
 * to runAroundIdentity, which feeds blocks of 512 samples, the size given to reset. The set-up
 * benchmark makes a new container in each iteration, so construction counts in its time along with
 * the reset.
 */
#include "neural/dsp/ResamplingContainer.h"

#include "bench/support/IdentityResamplerRun.h"

#include <benchmark/benchmark.h>

// The resampling container around an identity callback, host blocks of 512 samples:
// "rtf" is compute seconds per second of host audio on one core.
namespace
{
void resampleThroughIdentity(benchmark::State& state, double modelRate, double hostRate)
{
    neural::ResamplingContainer container(modelRate);
    container.reset(hostRate, 512);
    quorvane_bench::runAroundIdentity(state, container, hostRate);
    state.counters["latency"] = container.latency();
}

void Host44k1Model48k(benchmark::State& state) { resampleThroughIdentity(state, 48000.0, 44100.0); }
void Host96kModel48k(benchmark::State& state) { resampleThroughIdentity(state, 48000.0, 96000.0); }
void Host48kModel44k1(benchmark::State& state) { resampleThroughIdentity(state, 44100.0, 48000.0); }
void Host192kModel48k(benchmark::State& state) { resampleThroughIdentity(state, 48000.0, 192000.0); }

void ContainerReset(benchmark::State& state)
{
    for (auto _ : state)
    {
        neural::ResamplingContainer container(48000.0);
        container.reset(44100.0, 512);
        benchmark::DoNotOptimize(container.latency());
    }
}
} // namespace

BENCHMARK(Host44k1Model48k);
BENCHMARK(Host96kModel48k);
BENCHMARK(Host48kModel44k1);
BENCHMARK(Host192kModel48k);
BENCHMARK(ContainerReset)->Unit(benchmark::kMillisecond);
