// The capture library at 5,000 entries: tiny NAM captures that state their loudness (so nothing
// is measured) in 20 packs, a third of them with a TONE3000 source record. Warm: every sidecar
// in place. Cold: no sidecars, so every file is loaded once (LoaderOnly is that load alone, for
// its share of the cold figure). MarkLoaded: one index update at that size.
#include "galdris/library/Library.h"
#include "galdris/models/ModelLoader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kEntries = 5000;
constexpr int kPacks = 20;

// The one source of names: the same string is the file name, the index key and the capture's own
// metadata name, so index records and files match. Entry 7 is "Capture 7.nam".
std::string captureName(int i)
{
    std::string name = std::to_string(i);
    name.insert(0, "Capture ");
    name.append(".nam");
    return name;
}

// Builds the folder on disk and removes it again when destroyed. The process id in the folder name
// keeps two runs at the same time apart.
struct BenchLibrary
{
    fs::path folder;
    galdris::Library library;

    BenchLibrary()
    {
        folder = fs::temp_directory_path() / ("quorvane-library-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        json entries = json::object();
        for (int i = 0; i < kEntries; ++i)
        {
            const json capture = {{"version", "0.5.4"},
                                  {"architecture", "Linear"},
                                  {"config", {{"receptive_field", 1}, {"bias", false}}},
                                  {"weights", {1.0}},
                                  {"sample_rate", 48000},
                                  {"metadata", {{"name", captureName(i)}, {"loudness", -18.0}, {"gear_type", "amp"}}}};
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the next one is begun.
            std::ofstream(folder / captureName(i), std::ios::binary) << capture.dump();
            // Packs are dealt out in turn, 5000 / 20 = 250 entries each. Entry 3 lands in "Pack 3"
            // and gets a source with tone id 1003; entry 4 has a pack only.
            json record = {{"pack", "Pack " + std::to_string(i % kPacks)}};
            if (i % 3 == 0)
            {
                galdris::SourceInfo source;
                source.service = "tone3000";
                source.toneId = 1000 + i;
                source.modelId = i;
                source.toneTitle = "Tone " + std::to_string(i);
                source.url = "https://www.tone3000.com/tones/" + std::to_string(1000 + i);
                record["source"] = galdris::sourceToJson(source);
            }
            entries[captureName(i)] = record;
        }
        library = galdris::Library(galdris::utf8FromPath(folder));
        // The whole index is written in one go rather than through 5000 separate updates.
        library.writeIndex(entries);
    }

    ~BenchLibrary() { fs::remove_all(folder); }

    // A sidecar that is already absent is no error here: fs::remove just returns false.
    void dropSidecars() const
    {
        for (int i = 0; i < kEntries; ++i)
            fs::remove(galdris::sidecarPath(folder / captureName(i)));
    }
};

// Built on first use and shared by the benchmarks in this program that call it, so the 5000 files
// are written once. Callers fetch it before their timed loop, which keeps that cost out of the
// figures. Changes one benchmark makes to the library are seen by the next.
BenchLibrary& benchLibrary()
{
    static BenchLibrary instance;
    return instance;
}

void LibraryListingWarm(benchmark::State& state)
{
    auto& bench = benchLibrary();
    bench.library.entries(); // sidecars in place
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.library.entries());
}
BENCHMARK(LibraryListingWarm)->Unit(benchmark::kMillisecond);

void LibraryListingCold(benchmark::State& state)
{
    auto& bench = benchLibrary();
    for (auto _ : state)
    {
        // Deleting the sidecars is kept off the clock; only the listing that follows is timed.
        state.PauseTiming();
        bench.dropSidecars();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bench.library.entries());
    }
}
BENCHMARK(LibraryListingCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void LoaderOnly(benchmark::State& state)
{
    auto& bench = benchLibrary();
    // One iteration is all 5000 loads, so its time compares directly with one cold listing.
    for (auto _ : state)
        for (int i = 0; i < kEntries; ++i)
            benchmark::DoNotOptimize(galdris::loadModelFile(bench.folder / captureName(i)).ok());
}
BENCHMARK(LoaderOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void LibraryMarkLoaded(benchmark::State& state)
{
    auto& bench = benchLibrary();
    // Steps to another entry on each call and wraps after the last, so no single name is updated
    // over and over.
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.library.markLoaded(captureName(i++ % kEntries)));
}
BENCHMARK(LibraryMarkLoaded)->Unit(benchmark::kMillisecond);
} // namespace
