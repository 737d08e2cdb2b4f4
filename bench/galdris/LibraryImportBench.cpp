// Importing 200 tiny deflated captures into a 5,000-entry library with a full index: as one zip
// pack (one index update for the whole pack) and as 200 chosen files (no pack, no index update).
// The library grows by 200 entries per iteration, so few iterations are run.
#include "galdris/library/Library.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kEntries = 5000;
constexpr int kBatch = 200;

// One weight of 1.0 and no bias: the smallest useful model, so file handling outweighs the model
// data.
json captureDocument(const std::string& name)
{
    return {{"version", "0.5.4"},
            {"architecture", "Linear"},
            {"config", {{"receptive_field", 1}, {"bias", false}}},
            {"weights", {1.0}},
            {"sample_rate", 48000},
            {"metadata", {{"name", name}, {"loudness", -18.0}, {"gear_type", "amp"}}}};
}

juce::File fileOf(const fs::path& path) { return juce::File(juce::String::fromUTF8(path.string().c_str())); }

struct ImportBench
{
    // Must stay declared before library, whose initialiser reads it; members are built in
    // declaration order. The folders themselves are only created in the constructor body.
    fs::path base = fs::temp_directory_path() / ("quorvane-import-bench-" + std::to_string(::getpid()));
    galdris::Library library{galdris::utf8FromPath(base / "Captures")};
    juce::File pack;
    juce::Array<juce::File> singles;

    ImportBench()
    {
        fs::remove_all(base);
        fs::create_directories(base / "Captures");
        json entries = json::object();
        for (int i = 0; i < kEntries; ++i)
        {
            const auto name = "Capture " + std::to_string(i) + ".nam";
            std::ofstream(base / "Captures" / name, std::ios::binary) << captureDocument(name).dump();
            entries[name] = {{"pack", "Pack " + std::to_string(i % 20)}};
        }
        library.writeIndex(entries);

        juce::ZipFile::Builder builder;
        // Beside Captures rather than inside it, so the incoming files are not part of the library
        // until they are imported.
        fs::create_directories(base / "singles");
        for (int i = 0; i < kBatch; ++i)
        {
            const auto name = "Incoming " + std::to_string(i) + ".nam";
            const auto path = base / "singles" / name;
            std::ofstream(path, std::ios::binary) << captureDocument(name).dump();
            // Level 9 is the strongest deflate setting. The third argument is the name stored in
            // the zip, which leaves out the folder path.
            builder.addFile(fileOf(path), 9, juce::String(name));
            // The same 200 files go into the zip and the list, so both benchmarks import the same
            // captures.
            singles.add(fileOf(path));
        }
        pack = fileOf(base / "Bench Pack.zip");
        juce::FileOutputStream out(pack);
        // The builder reads the added files here, so they must still exist. The stream closes as
        // the constructor ends, before the pack is imported.
        builder.writeToStream(out, nullptr);
    }
    ~ImportBench() { fs::remove_all(base); }
};

// One library serves both benchmarks, so growth carries over: three pack imports take it from 5000
// to 5600 entries, and the single files then start from there when both run in the order
// registered.
ImportBench& bench()
{
    static ImportBench instance;
    return instance;
}

void BM_ImportPackOf200(benchmark::State& state)
{
    auto& b = bench();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.library.importFiles({b.pack}).added.size());
    // A label set by hand, not a count taken during the run.
    state.counters["indexWritesPerBatch"] = 1;
}
BENCHMARK(BM_ImportPackOf200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Import200SingleFiles(benchmark::State& state)
{
    auto& b = bench();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.library.importFiles(b.singles).added.size());
    state.counters["indexWritesPerBatch"] = 0;
}
BENCHMARK(BM_Import200SingleFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
