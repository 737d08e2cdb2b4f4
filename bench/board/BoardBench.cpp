// The whole board's processBlock as a real-time factor: the share of one core that a block
// costs, relative to the block's own duration.
#include "board/BoardProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <random>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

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

    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<BoardProcessor> board(dynamic_cast<BoardProcessor*>(createPluginFilter()));
    for (const auto& spec : kEngineSpecs)
        board->parameters.getParameter(juce::String(spec.id) + "_on")->setValueNotifyingHost(engaged ? 1.0f : 0.0f);
    board->setPlayConfigDetails(2, 2, rate, block);
    board->prepareToPlay(rate, block);

    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    juce::AudioBuffer<float> signal(2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample(ch, i, uniform(random));

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    int offset = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, signal, ch, offset, block);
        offset = (offset + block) % (signal.getNumSamples() - block);
        board->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * block / rate,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(boardBlock)->ArgNames({ "block", "engaged" })->ArgsProduct({ { 64, 512 }, { 0, 1 } });
