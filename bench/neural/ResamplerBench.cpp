#include "neural/ResamplingContainer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The resampling container around an identity callback, host blocks of 512 samples:
// "rtf" is compute seconds per second of host audio on one core.
namespace
{
void resampleThroughIdentity(benchmark::State& state, double modelRate, double hostRate)
{
    constexpr int block = 512;
    neural::ResamplingContainer container(modelRate);
    container.reset(hostRate, block);
    std::vector<float> input(block);
    for (int i = 0; i < block; ++i)
        input[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(0.05 * i));
    std::vector<float> output(block);
    float* in = input.data();
    float* out = output.data();
    auto identity = [](float** i, float** o, int n) { std::copy(i[0], i[0] + n, o[0]); };
    for (auto _ : state)
    {
        container.process(&in, &out, block, identity);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["rtf"] = benchmark::Counter(block / hostRate, benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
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
