/*
 * Measures what one tuner analysis costs against the length of a 64-sample audio block. A
 * synthetic signal of decaying string tones is made once, then fed to a detector hop by hop, with
 * a clock around the sample that completes each hop. The thousand times are sorted and reported as
 * shares of a block, so 1.0 would mean an analysis as long as the block itself.
 */
#include "board/TunerDetector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double blockMs = 64.0 * 1000.0 / sampleRate; // one 64-sample block: 1.33 ms

// Plucked strings: partials at whole multiples, each decaying exponentially.
std::vector<float> pluckedStrings(int hopsPerPluck, int plucks, int hop)
{
    const int notes[] = { 40, 45, 50, 55, 59, 64, 76, 88 };
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(hopsPerPluck * plucks * hop));
    for (int p = 0; p < plucks; ++p)
    {
        // Equal temperament around A = 440 Hz at note 69: note 40 gives 440 * 2^(-29/12), about
        // 82.4 Hz.
        const double hz = 440.0 * std::exp2((notes[p % 8] - 69) / 12.0);
        for (int i = 0; i < hopsPerPluck * hop; ++i)
        {
            const double t = i / sampleRate;
            double x = 0.0;
            for (int k = 1; k <= 8 && k * hz < 0.45 * sampleRate; ++k)
                x += 0.5 / k * std::exp(-(1.5 + 0.9 * k) * t) * std::sin(2.0 * std::numbers::pi * k * hz * t + 0.7 * k);
            out.push_back(static_cast<float>(x));
        }
    }
    return out;
}

// Each analysis is timed alone: the hop's samples go in up to the last one, then the
// last sample, which runs the analysis, is timed.
void BM_TunerAnalyse(benchmark::State& state)
{
    constexpr int analyses = 1000;
    TunerDetector detector;
    detector.prepare(sampleRate);
    const int strings[] = { 64, 59, 55, 50, 45, 40 };
    detector.setStringNotes(strings, 6);
    const int hop = TunerDetector::analysisHop * detector.layout().decimation;
    // 1000 / 70 + 1 = 15 plucks of 70 hops give 1050 hops, enough for the 1000 that are read.
    const auto signal = pluckedStrings(70, analyses / 70 + 1, hop);

    std::vector<double> ms(analyses);
    for (auto _ : state)
    {
        detector.reset();
        for (int a = 0; a < analyses; ++a)
        {
            const float* block = signal.data() + static_cast<std::ptrdiff_t>(a) * hop;
            detector.push(block, hop - 1);
            const auto start = std::chrono::steady_clock::now();
            detector.push(block + hop - 1, 1);
            const auto end = std::chrono::steady_clock::now();
            ms[static_cast<std::size_t>(a)] = std::chrono::duration<double, std::milli>(end - start).count();
        }
        benchmark::DoNotOptimize(detector.read());
    }

    // Each pass overwrites ms, so these counters describe the last pass only.
    std::sort(ms.begin(), ms.end());
    state.counters["worst_of_block"] = ms.back() / blockMs;
    // Index 990 of 1000 in ascending order: nine values lie above it.
    state.counters["p99_of_block"] = ms[static_cast<std::size_t>(analyses * 99 / 100)] / blockMs;
    state.counters["median_of_block"] = ms[analyses / 2] / blockMs;
    state.counters["worst_us"] = ms.back() * 1000.0;
}
BENCHMARK(BM_TunerAnalyse)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
