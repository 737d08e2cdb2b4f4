// The amp-capture engine's own cost around its models: identity models in every chain, so
// what is measured is the mono mix, the chain states, the alignment rings, the smoothers,
// the output stage and the limiter. Reported as a real-time factor (CPU time over audio time).
#include "galdris/dsp/GaldrisEngine.h"
#include "galdris/models/ModelLoader.h"
#include "tests/galdris/GaldrisEngineTestModels.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

// Which parts of the engine a case switches on. engineWithCapture only tells twoPlayers from the
// rest, so twoAmps has its effect in engineOverhead alone.
enum class Mode
{
    oneAmp,
    twoAmps,
    twoPlayers
};

void playAndReport(benchmark::State& state, galdris::GaldrisEngine& engine);

// Fills all six model groups whatever the mode, so the cases differ only in the flags and the hand
// value set below, not in what is loaded. The models and flags are in place before prepare, and
// playAndReport then does the timing.
void engineOverhead(benchmark::State& state, Mode mode)
{
    galdris::GaldrisEngine engine;
    for (auto* group : { &engine.first.amp, &engine.first.cabinet, &engine.second.amp, &engine.second.cabinet,
                         &engine.third.amp, &engine.third.cabinet })
        galdris_test::publish(*group, std::make_unique<galdris_test::TestModel>());
    engine.secondAmpLoaded = mode == Mode::twoAmps;
    engine.params.twoAmps = mode == Mode::twoAmps;
    engine.params.twoPlayers = mode == Mode::twoPlayers;
    engine.rig.hand = mode == Mode::twoPlayers ? 6.0f : 0.0f; // the hand reference runs too
    engine.prepare({ kRate, kBlock });
    playAndReport(state, engine);
}

// A 0.5 s cabinet impulse response as a WAV file.
std::filesystem::path writeCabinet()
{
    // The name is fixed, so each case rewrites the same file.
    const auto file = std::filesystem::temp_directory_path() / "quorvane-engine-bench-cabinet.wav";
    std::mt19937 random(2);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    juce::AudioBuffer<float> response(1, static_cast<int>(kRate / 2));
    // The noise falls by a factor e every 2400 samples (50 ms), so after 24000 samples it has
    // dropped to e^-10, about 0.00005 of its start.
    for (int i = 0; i < response.getNumSamples(); ++i)
        response.setSample(0, i, uniform(random) * std::exp(-static_cast<float>(i) / 2400.0f));
    const juce::File out(file.string());
    // A JUCE file output stream appends to an existing file, so a leftover has to go first.
    out.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(out.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), kRate, 1, 32, {}, 0));
    if (writer != nullptr)
    {
        // createWriterFor takes the stream over only when it succeeds. Releasing it here avoids a
        // double delete, and on failure the unique_ptr still frees it. The writer is destroyed on
        // return, which completes the WAV before a caller loads it.
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
    }
    return file;
}

// standard.nam and a 0.5 s cabinet in every chain that plays.
void engineWithCapture(benchmark::State& state, Mode mode)
{
    const std::filesystem::path capture = std::filesystem::path(QUORVANE_FIXTURES_DIR) / "nam" / "standard.nam";
    const auto cabinet = writeCabinet();
    galdris::GaldrisEngine engine;
    for (auto* chain : { &engine.first, &engine.second, &engine.third })
    {
        // Loaded afresh for each chain, because publish is handed the model by move and one model
        // cannot serve two chains.
        auto amp = galdris::loadModelFile(capture);
        auto cab = galdris::loadModelFile(cabinet);
        if (! amp.ok() || ! cab.ok())
        {
            state.SkipWithError("the capture or the cabinet did not load");
            return;
        }
        galdris_test::publish(chain->amp, std::move(amp.model));
        galdris_test::publish(chain->cabinet, std::move(cab.model));
    }
    engine.params.twoPlayers = mode == Mode::twoPlayers;
    engine.rig.hand = mode == Mode::twoPlayers ? 6.0f : 0.0f;
    engine.prepare({ kRate, kBlock });
    playAndReport(state, engine);
    std::filesystem::remove(cabinet);
}

// The timed part that both setups share. It expects a prepared engine with its models published,
// and replays one fixed block of noise, identical left and right, so each iteration gets the same
// input. Outputs go to separate buffers, which keeps that input unchanged.
void playAndReport(benchmark::State& state, galdris::GaldrisEngine& engine)
{

    std::mt19937 random(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> left(kBlock), right(kBlock), outL(kBlock), outR(kBlock);
    for (int i = 0; i < kBlock; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = dist(random);

    // 1000 blocks of 64 samples are 64000 samples, or 1.33 s of audio, run before the timing
    // starts.
    for (int k = 0; k < 1000; ++k) // past the fades
        engine.process(left.data(), right.data(), outL.data(), outR.data(), kBlock);
    for (auto _ : state)
    {
        engine.process(left.data(), right.data(), outL.data(), outR.data(), kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    // The rate flag divides the audio seconds by CPU time and the invert flag turns that over. For
    // example, 7500 iterations are 7500 * 64 / 48000 = 10 s of audio; if they took 0.5 s of CPU
    // the factor is 0.05.
    const double audioSeconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.counters["realtime_factor"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Thin wrappers that give each mode a benchmark name of its own.
void BM_GaldrisEngineOneAmp(benchmark::State& state) { engineOverhead(state, Mode::oneAmp); }
void BM_GaldrisEngineTwoAmps(benchmark::State& state) { engineOverhead(state, Mode::twoAmps); }
void BM_GaldrisEngineTwoPlayers(benchmark::State& state) { engineOverhead(state, Mode::twoPlayers); }
void BM_GaldrisEngineOneAmpWithCapture(benchmark::State& state) { engineWithCapture(state, Mode::oneAmp); }
void BM_GaldrisEngineTwoPlayersWithCapture(benchmark::State& state) { engineWithCapture(state, Mode::twoPlayers); }
BENCHMARK(BM_GaldrisEngineOneAmp);
BENCHMARK(BM_GaldrisEngineTwoAmps);
BENCHMARK(BM_GaldrisEngineTwoPlayers);
BENCHMARK(BM_GaldrisEngineOneAmpWithCapture);
BENCHMARK(BM_GaldrisEngineTwoPlayersWithCapture);
} // namespace
