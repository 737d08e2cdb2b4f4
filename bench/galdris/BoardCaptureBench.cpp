// The whole board with a capture playing: all eight pedals engaged, the amp-capture pedal
// with the standard NAM capture and a half-second cabinet, at 48 kHz in 64-sample blocks.
// Reported as a real-time factor (CPU time over audio time).
#include "bench/support/BoardBenchRig.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// Half a second of decaying noise as a 32-bit float WAV.
juce::File writeCabinet(const juce::File& folder)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    juce::AudioBuffer<float> response(1, 24000);
    for (int i = 0; i < response.getNumSamples(); ++i)
        response.setSample(0, i, uniform(random) * std::exp(-static_cast<float>(i) / 2400.0f));
    const auto file = folder.getChildFile("cabinet.wav");
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 1, 32, {}, 0));
    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
    }
    return file;
}

void BM_BoardWithCapture(benchmark::State& state)
{
    // The board's parameter tree and listeners want JUCE's message system; scoped to the run.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("quorvane-capture-bench-" + juce::Uuid().toString());
    folder.getChildFile("Captures").createDirectory();
    // The pedal's library and presets stay out of the user's application data.
    setenv("TOVREL_GALDRIS_LIBRARY", folder.getChildFile("Captures").getFullPathName().toRawUTF8(), 1);

    auto board = quorvane_bench::makeBoard(true);
    auto& galdris = *board->galdrisProcessor;
    const juce::File capture(juce::String(QUORVANE_FIXTURES_DIR) + "/nam/standard.nam");
    if (! galdris.loadSlotFile(0, capture) || ! galdris.loadSlotFile(1, writeCabinet(folder)))
    {
        state.SkipWithError(galdris.notice.toRawUTF8());
        return;
    }
    galdris.parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    board->setPlayConfigDetails(2, 2, kRate, kBlock);
    board->prepareToPlay(kRate, kBlock);

    quorvane_bench::BoardFeeder feeder(*board, kBlock);
    for (int i = 0; i < 750; ++i) // one second: past the fades and the models' warm-up
        feeder.playBlock();
    if (! board->galdrisProcessor->isActive())
        state.SkipWithError("the amp-capture pedal is not playing");
    for (auto _ : state)
        feeder.playBlock();
    quorvane_bench::reportRealTimeFactor(state, kBlock, kRate);
    board.reset();
    unsetenv("TOVREL_GALDRIS_LIBRARY");
    folder.deleteRecursively();
}
} // namespace

BENCHMARK(BM_BoardWithCapture)->Unit(benchmark::kMicrosecond);
