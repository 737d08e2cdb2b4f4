#pragma once

// What the whole-board benchmarks share: a standalone board with its pedals switched on or
// off, a second of fixed stereo noise fed to it block after block, and the real-time factor.
#include "board/BoardProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace quorvane_bench
{
// A standalone board, made as the host makes it, with all eight pedals engaged or bypassed.
inline std::unique_ptr<BoardProcessor> makeBoard(bool engaged)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<BoardProcessor> board(dynamic_cast<BoardProcessor*>(createPluginFilter()));
    for (const auto& spec : kEngineSpecs)
        board->parameters.getParameter(juce::String(spec.id) + "_on")->setValueNotifyingHost(engaged ? 1.0f : 0.0f);
    return board;
}

// Plays a second of uniform stereo noise (±0.3, fixed seed) through a prepared board, one
// block of a fixed size per call, round and round.
class BoardFeeder
{
public:
    BoardFeeder(BoardProcessor& boardToFeed, int blockSize)
        : board(boardToFeed), block(blockSize), signal(2, 48000), buffer(2, blockSize)
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample(ch, i, uniform(random));
    }

    void playBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, signal, ch, offset, block);
        offset = (offset + block) % (signal.getNumSamples() - block);
        board.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

private:
    BoardProcessor& board;
    const int block;
    juce::AudioBuffer<float> signal;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int offset = 0;
};

// "rtf": the share of one core the run's blocks took, relative to their audio duration.
inline void reportRealTimeFactor(benchmark::State& state, int block, double rate)
{
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / rate,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace quorvane_bench
