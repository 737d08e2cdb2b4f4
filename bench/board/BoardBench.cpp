// The whole board's processBlock as a real-time factor: the share of one core that a block
// costs, relative to the block's own duration.
#include "bench/support/BoardBenchRig.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
void boardBlock(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const bool engaged = state.range(1) != 0;
    constexpr double rate = 48000.0;
    // The board's parameter tree and listeners want JUCE's message system. Scoped to the run:
    // a file-scope one would be torn down after JUCE's own statics at exit.
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto board = quorvane_bench::makeBoard(engaged);
    board->setPlayConfigDetails(2, 2, rate, block);
    board->prepareToPlay(rate, block);

    quorvane_bench::BoardFeeder feeder(*board, block);
    for (auto _ : state)
        feeder.playBlock();
    quorvane_bench::reportRealTimeFactor(state, block, rate);
}
} // namespace

BENCHMARK(boardBlock)->ArgNames({ "block", "engaged" })->ArgsProduct({ { 64, 512 }, { 0, 1 } });
