// The tray's filters and the face's step arrows at 5,000 entries. Filter: "all" with two search
// words and "recent" over an in-memory list (the tray's rebuild). CanStep: the four slots of a
// processor over a warm library folder of 2,500 captures and 2,500 cabinets (each call lists it).
#include "galdris/GaldrisProcessor.h"
#include "galdris/library/LibrarySearch.h"
#include "neural/dsp/WavFile.h"
#include "tests/galdris/library/SearchEntries.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
constexpr int kEntries = 5000;

std::vector<galdris::LibraryEntry> benchEntries() { return galdris_test::searchEntries(kEntries); }

void FilterAllTwoWords(benchmark::State& state)
{
    const auto list = benchEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(galdris::filterEntries(list, "all", "brisk duo"));
}
BENCHMARK(FilterAllTwoWords)->Unit(benchmark::kMillisecond);

void FilterRecent(benchmark::State& state)
{
    const auto list = benchEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(galdris::filterEntries(list, "recent", ""));
}
BENCHMARK(FilterRecent)->Unit(benchmark::kMillisecond);

void CanStepFourSlotsWarm(benchmark::State& state)
{
    // The processor's parameter tree wants JUCE's message system; scoped to the run.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = fs::temp_directory_path() / ("quorvane-step-bench-" + juce::Uuid().toString().toStdString());
    const auto captures = folder / "Captures";
    fs::create_directories(captures);
    setenv("TOVREL_GALDRIS_LIBRARY", captures.string().c_str(), 1);
    setenv("TOVREL_GALDRIS_PRESETS", (folder / "Presets.xml").string().c_str(), 1);
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    for (int i = 0; i < kEntries / 2; ++i)
    {
        std::ofstream(captures / ("capture-" + std::to_string(i) + ".nam"), std::ios::binary)
            << R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},)"
            << R"("weights":[1.0],"sample_rate":48000,"metadata":{"loudness":-18.0,"gear_type":"amp"}})";
        neural::writeFloatWav((captures / ("cabinet-" + std::to_string(i) + ".wav")).string(), { impulse }, 48000.0);
    }
    {
        galdris::GaldrisProcessor processor;
        processor.setPlayConfigDetails(2, 2, 48000.0, 64);
        processor.prepareToPlay(48000.0, 64);
        processor.library.entries(); // sidecars in place
        if (! processor.loadFromLibrary(2, "capture-7.nam")) // slot 3 steps only with a second amp
            state.SkipWithError(processor.notice.toRawUTF8());
        for (auto _ : state)
            for (int slot = 0; slot < 4; ++slot)
                benchmark::DoNotOptimize(processor.canStepLibrary(slot));
    }
    unsetenv("TOVREL_GALDRIS_LIBRARY");
    unsetenv("TOVREL_GALDRIS_PRESETS");
    fs::remove_all(folder);
}
BENCHMARK(CanStepFourSlotsWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
