// The amp-capture pedal face's 33 ms tick while nothing changes (the figure to hold: 0.2 ms),
// the tick while the badge animates, and a full plate refresh (syncPlates) with all four slots
// loaded from a warm library of 500 entries, a third of them from TONE3000.
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/Face.h"
#include "neural/dsp/WavFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kCaptures = 490;
constexpr int kCabinets = 10;

std::string captureName(int i) { return "Capture " + std::to_string(i) + ".nam"; }
std::string cabinetName(int i) { return "Cabinet " + std::to_string(i) + ".wav"; }

// The library folder and the presets file in a fresh temporary folder, named to the processor.
struct BenchFolders
{
    fs::path base = fs::temp_directory_path() / ("quorvane-face-bench-" + std::to_string(::getpid()));

    BenchFolders()
    {
        fs::remove_all(base);
        fs::create_directories(base / "Captures");
        setenv("TOVREL_GALDRIS_LIBRARY", (base / "Captures").c_str(), 1);
        setenv("TOVREL_GALDRIS_PRESETS", (base / "Presets.xml").c_str(), 1);
    }
    ~BenchFolders()
    {
        unsetenv("TOVREL_GALDRIS_LIBRARY");
        unsetenv("TOVREL_GALDRIS_PRESETS");
        fs::remove_all(base);
    }

    // 490 tiny captures in 20 packs and 10 cabinets; every third with a TONE3000 source record.
    void fill(const galdris::Library& library) const
    {
        const auto folder = base / "Captures";
        json entries = json::object();
        for (int i = 0; i < kCaptures + kCabinets; ++i)
        {
            const bool capture = i < kCaptures;
            const auto name = capture ? captureName(i) : cabinetName(i - kCaptures);
            if (capture)
            {
                const json document = { { "version", "0.5.4" },
                                        { "architecture", "Linear" },
                                        { "config", { { "receptive_field", 1 }, { "bias", false } } },
                                        { "weights", { 0.5 } },
                                        { "sample_rate", 48000 },
                                        { "metadata", { { "name", name }, { "loudness", -18.0 }, { "gear_type", "amp" } } } };
                std::ofstream(folder / name, std::ios::binary) << document.dump();
            }
            else
            {
                std::vector<float> impulse(64, 0.0f);
                impulse[0] = 1.0f;
                neural::writeFloatWav((folder / name).string(), { impulse }, 48000.0);
            }
            json record = { { "pack", "Pack " + std::to_string(i % 20) } };
            if (i % 3 == 0)
            {
                galdris::SourceInfo source;
                source.service = "tone3000";
                source.toneId = 1000 + i;
                source.modelId = i;
                source.creator = "creator" + std::to_string(i);
                source.creatorName = "Creator " + std::to_string(i);
                record["source"] = galdris::sourceToJson(source);
            }
            entries[name] = record;
        }
        library.writeIndex(entries);
        library.entries(); // warm: every sidecar in place
    }
};

struct FaceBenchRig
{
    BenchFolders folders;
    galdris::GaldrisProcessor processor;
    std::unique_ptr<galdris_ui::Face> face;

    explicit FaceBenchRig(bool library)
    {
        processor.setRateAndBufferSizeDetails(48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        if (library)
        {
            folders.fill(processor.library);
            processor.loadFromLibrary(0, captureName(0));
            processor.loadFromLibrary(1, cabinetName(0));
            processor.loadFromLibrary(2, captureName(3));
            processor.loadFromLibrary(3, cabinetName(3));
            processor.parameters.getParameter("second")->setValueNotifyingHost(1.0f);
        }
        face = std::make_unique<galdris_ui::Face>(processor, galdris_ui::Skin {});
        face->setSize(404, 800);
        for (int i = 0; i < 60; ++i) // past the first tick and every ripple
            face->tickForTesting();
    }
};

void faceIdleTick(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FaceBenchRig rig(true);
    for (auto _ : state)
        rig.face->tickForTesting();
    state.counters["repaints"] = static_cast<double>(rig.face->lastTickRepaints().size());
}

// Every tick a new attack: a ripple starts and the badge's area is repainted.
void faceAnimatingTick(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FaceBenchRig rig(true);
    bool loud = false;
    for (auto _ : state)
    {
        loud = ! loud;
        rig.processor.outputPeak = loud ? 0.5f : 0.0f;
        rig.face->tickForTesting();
    }
}

void faceSyncPlates(benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FaceBenchRig rig(true);
    for (auto _ : state)
        rig.face->syncPlates();
    state.counters["creator_shown"] = rig.face->getPlate(0).creator.isNotEmpty() ? 1.0 : 0.0;
}
} // namespace

BENCHMARK(faceIdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(faceAnimatingTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(faceSyncPlates)->Unit(benchmark::kMillisecond);
