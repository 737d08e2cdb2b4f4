/*
 * Convolves fixed-seed noise with synthetic decaying responses to measure both the average load
 * and the slowest single block. Both benchmarks build their responses with cabinet, reset the
 * convolver to the rate and block size used later, then feed one mono input and collect one output
 * per response channel. The convolver keeps its state from block to block and across iterations,
 * so the timings describe continuous playing rather than a fresh start.
 */
#include "neural/dsp/ImpulseResponse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

// Cabinet responses at 48 kHz in blocks of 64. "rtf" is processing time over audio time;
// the worst-block run times every block of 4 s of audio (many periods of the largest
// partition) and reports the slowest, also as a share of one block period.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

// Noise under an exponential envelope whose time constant is a tenth of the length, so the tail
// ends near e^-10 of the start. 200 ms gives 9600 taps. The channels draw from one generator in
// turn and therefore differ.
std::vector<std::vector<float>> cabinet(double seconds, int channels)
{
    const auto taps = static_cast<std::size_t>(seconds * rate);
    std::mt19937 random(17);
    std::normal_distribution<float> gauss(0.0f, 0.3f);
    std::vector<std::vector<float>> responses(static_cast<std::size_t>(channels), std::vector<float>(taps));
    for (auto& response : responses)
        for (std::size_t i = 0; i < taps; ++i)
            response[i] = gauss(random) * std::exp(-static_cast<float>(i) / (0.1f * static_cast<float>(taps)));
    return responses;
}

std::vector<float> signal(std::size_t n)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = uniform(random);
    return x;
}

// Arguments: response length in milliseconds, channels.
void ImpulseResponseRealTimeFactor(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(1));
    neural::ImpulseResponse ir(cabinet(static_cast<double>(state.range(0)) / 1000.0, channels), rate);
    ir.reset(rate, block);
    const auto x = signal(48000);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(block));
    std::vector<float*> outs;
    for (auto& o : out)
        outs.push_back(o.data());

    // One iteration is one second of audio, so the counter needs no per-block clock.
    double busy = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // 48000 / 64 is exactly 750 blocks, so no samples are left over.
        for (std::size_t at = 0; at + block <= x.size(); at += block)
            ir.process(x.data() + at, outs.data(), block);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out[0][0]);
    }
    state.counters["rtf"] = busy / (static_cast<double>(state.iterations()) * static_cast<double>(x.size()) / rate);
}

void ImpulseResponseWorstBlock(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(1));
    neural::ImpulseResponse ir(cabinet(static_cast<double>(state.range(0)) / 1000.0, channels), rate);
    ir.reset(rate, block);
    const auto x = signal(4 * 48000);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(block));
    std::vector<float*> outs;
    for (auto& o : out)
        outs.push_back(o.data());

    // 192000 / 64 = 3000 timings, allocated before the run and overwritten in each iteration.
    std::vector<double> times(x.size() / block);
    double worst = 0.0, p999 = 0.0;
    for (auto _ : state)
    {
        for (std::size_t b = 0; b < times.size(); ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            ir.process(x.data() + b * block, outs.data(), block);
            times[b] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        benchmark::DoNotOptimize(out[0][0]);
        worst = std::max(worst, *std::max_element(times.begin(), times.end()));
        // nth_element reorders the timings, which is harmless once the maximum has been taken.
        // With 3000 blocks the index is 2997, leaving two timings at or above it. The counter
        // keeps the highest such value of the iterations, not a percentile over them together.
        std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() * 999 / 1000), times.end());
        p999 = std::max(p999, times[times.size() * 999 / 1000]);
    }
    // One block lasts 64 / 48000 s, about 1333 microseconds; a worst block of 133 microseconds is
    // a share of 0.1.
    const double period = block / rate;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_share"] = worst / period;
    state.counters["p999_us"] = p999 * 1e6;
}
} // namespace

BENCHMARK(ImpulseResponseRealTimeFactor)->Args({200, 1})->Args({500, 1})->Args({2000, 1})->Args({2000, 2})->Unit(benchmark::kMillisecond);
// The fixed count of 5 iterations means 20 s of audio per case, so the maximum is taken over 15000
// blocks.
BENCHMARK(ImpulseResponseWorstBlock)->Args({500, 1})->Args({2000, 1})->Args({2000, 2})->Iterations(5)->Unit(benchmark::kMillisecond);
