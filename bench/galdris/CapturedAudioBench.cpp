// How long the message thread holds the callback lock to take the captured audio: only the
// copy of the 8 s ring into a vector sized and touched before the lock (counting the playing
// comes after it). The audio thread waits at most this long for its next block. "longest_ms"
// is the longest single hold; the cold cases first push the ring and the copy out of the
// caches, as a second of other work between two measurements would.
#include "galdris/dsp/GaldrisEngine.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{
void capturedAudioHold(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool cold = state.range(1) != 0;
    galdris::GaldrisEngine engine;
    engine.prepare({ rate, 512 });
    std::vector<float> block(512), out(512);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (int done = 0; done < static_cast<int>(rate * 8.5); done += 512)
    {
        std::generate(block.begin(), block.end(), [&] { return noise(random); });
        engine.process(block.data(), block.data(), out.data(), out.data(), 512);
    }
    juce::CriticalSection callbackLock;
    std::vector<char> evict(cold ? 64u << 20 : 0u);
    double longest = 0.0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < evict.size(); i += 64)
            evict[i] = static_cast<char>(evict[i] + 1);
        std::vector<float> captured(engine.captureRing().size()); // before the lock, as the processor does
        const auto begin = std::chrono::steady_clock::now();
        {
            const juce::ScopedLock lock(callbackLock);
            engine.copyCapture(captured);
        }
        const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize(captured.data());
        state.SetIterationTime(held);
        longest = std::max(longest, held);
    }
    state.counters["longest_ms"] = longest * 1000.0;
    state.counters["ring_samples"] = static_cast<double>(engine.captureRing().size());
}
} // namespace

BENCHMARK(capturedAudioHold)
    ->ArgsProduct({ { 48000, 192000 }, { 0, 1 } })
    ->ArgNames({ "rate", "cold" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
