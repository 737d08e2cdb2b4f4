// The chain measurement on the aligner: standard.nam and a 0.5 s cabinet in both chains at
// 48 kHz, on 2.5 s and 8 s of playing. The identity-capture cases cost the analysis after the
// renders almost alone (the renders of an identity capture with the cabinet are cheap beside it).
#include "galdris/dsp/MeasureChains.h"
#include "neural/dsp/WavFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

// The static is initialised by the lambda on the first call only, so the file is written once per
// process and later cases reuse its path.
std::string cabinetFile()
{
    static const std::string path = []
    {
        std::vector<float> ir(24000);
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        // The decay constant is 2000 samples (about 42 ms), so the tail ends near e^-12 of the
        // start. The seed is fixed, which makes the cabinet the same in every run.
        for (std::size_t i = 0; i < ir.size(); ++i)
            ir[i] = noise(random) * std::exp(-static_cast<float>(i) / 2000.0f) * 0.05f;
        const auto file = (std::filesystem::temp_directory_path() / "quorvane-measure-bench-cab.wav").string();
        neural::writeFloatWav(file, { ir }, kRate);
        return file;
    }();
    return path;
}

// A receptive field of one sample, a weight of 1.0 and no bias make the output equal the input.
std::string identityFile()
{
    static const std::string path = []
    {
        const auto file = (std::filesystem::temp_directory_path() / "quorvane-measure-bench-identity.nam").string();
        std::FILE* out = std::fopen(file.c_str(), "w");
        std::fputs(R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},)"
                   R"("weights":[1.0],"sample_rate":48000})",
                   out);
        // Closing flushes the text, so the file is whole before its path is handed out.
        std::fclose(out);
        return file;
    }();
    return path;
}

std::vector<float> playing(double seconds)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    std::mt19937 random(9);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    // The noise swells between silence and full level every 2 * pi / 0.0005 samples, about 12566
    // or 0.26 s, instead of holding one steady level.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = noise(random) * (0.5f + 0.5f * static_cast<float>(std::sin(static_cast<double>(i) * 0.0005)));
    return x;
}

// Both chains get the same paths. The files and the signal are made before the loop and so stay
// out of the time.
void measure(benchmark::State& state, const std::string& amp)
{
    galdris::DualRig::ChainPaths chain;
    chain.ampPath = amp;
    chain.cabPath = cabinetFile();
    // The argument is in tenths of a second, since benchmark arguments are integers: 25 means 2.5
    // s, or 120000 samples.
    const auto signal = playing(static_cast<double>(state.range(0)) / 10.0);
    for (auto _ : state)
    {
        const auto m = galdris::measureChains(chain, chain, {}, kRate, signal, 54);
        if (! m.valid)
            state.SkipWithError("the measurement failed");
        benchmark::DoNotOptimize(m);
    }
}

void standardCapture(benchmark::State& state) { measure(state, std::string(QUORVANE_FIXTURES_DIR) + "/nam/standard.nam"); }
void analysisAlone(benchmark::State& state) { measure(state, identityFile()); }
} // namespace

BENCHMARK(standardCapture)->Arg(25)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(analysisAlone)->Arg(25)->Arg(80)->Unit(benchmark::kMillisecond)->Iterations(3);
