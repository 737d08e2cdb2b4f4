// The amp-capture engine's own cost around its models: identity models in every chain, so
// what is measured is the mono mix, the chain states, the alignment rings, the smoothers,
// the output stage and the limiter. Reported as a real-time factor (CPU time over audio time).
#include "galdris/dsp/GaldrisEngine.h"
#include "tests/galdris/GaldrisEngineTestModels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

void engineOverhead(benchmark::State& state, bool twoAmps)
{
    galdris::GaldrisEngine engine;
    for (auto* group : { &engine.first.amp, &engine.first.cabinet, &engine.second.amp, &engine.second.cabinet })
        galdris_test::publish(*group, std::make_unique<galdris_test::TestModel>());
    engine.secondAmpLoaded = true;
    engine.params.twoAmps = twoAmps;
    engine.prepare({ kRate, kBlock });

    std::mt19937 random(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> left(kBlock), right(kBlock), outL(kBlock), outR(kBlock);
    for (int i = 0; i < kBlock; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = dist(random);

    for (int k = 0; k < 1000; ++k) // past the fades
        engine.process(left.data(), right.data(), outL.data(), outR.data(), kBlock);
    for (auto _ : state)
    {
        engine.process(left.data(), right.data(), outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.counters["realtime_factor"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GaldrisEngineOneAmp(benchmark::State& state) { engineOverhead(state, false); }
void BM_GaldrisEngineTwoAmps(benchmark::State& state) { engineOverhead(state, true); }
BENCHMARK(BM_GaldrisEngineOneAmp);
BENCHMARK(BM_GaldrisEngineTwoAmps);
} // namespace
