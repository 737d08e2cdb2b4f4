/*
 * Builds a throwaway library of invented captures and cabinets in a uniquely named temporary
 * folder and loads one of each into a processor. The constructor points two environment variables
 * at the folder; they belong to the whole process, so a later instance overrides an earlier one.
 * fill then writes each file to a staging folder, imports it, marks favourites and load times in
 * the index, and loads the two slots. Problems are collected as text instead of stopping the run,
 * and the destructor deletes the folder.
 */
#include "tools/faceshot/DemoLibrary.h"

#include "neural/dsp/WavFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace faceshot
{
namespace
{
// fileName is both the name of the staged file and the key of its index entry, so it has to be
// unique across captures and cabinets.
struct DemoCapture
{
    const char* fileName;
    const char* name;
    const char* make;
    const char* model;
    const char* gearType;
    const char* toneType;
    const char* pack; // empty for a single file
    double rate;
    bool favorite;
    int recentRank; // 0: never loaded; 1 the newest
};

// Invented gear: no maker or model of the real world.
constexpr DemoCapture kCaptures[] = {
    { "Crown 50 Crunch.nam", "Crown 50 Crunch", "Harrow", "Crown 50", "amp", "crunch", "Brown Sound", 48000.0, false, 2 },
    { "Crown 50 Lead.nam", "Crown 50 Lead", "Harrow", "Crown 50", "amp", "high_gain", "Brown Sound", 48000.0, true, 0 },
    { "Crown 50 Edge.nam", "Crown 50 Edge", "Harrow", "Crown 50", "amp_cab", "edge_of_breakup", "Brown Sound", 44100.0, false, 0 },
    { "Velloc Chime.nam", "Velloc Chime", "Velloc", "Duo 30", "amp", "clean", "Glass Cleans", 48000.0, false, 0 },
    { "Velloc Sparkle.nam", "Velloc Sparkle", "Velloc", "Duo 30", "amp_pedal", "clean", "Glass Cleans", 48000.0, true, 3 },
    { "Ostin Stack.nam", "Ostin Fuzz Stack", "Ostin", "Fuzz Stack", "full_rig", "fuzz", "", 48000.0, false, 1 },
    { "Low Boy.nam", "Low Boy Bass", "Marrow", "Low Boy", "bass_amp", "", "", 96000.0, false, 0 },
};

struct DemoCabinet
{
    const char* fileName;
    int length;   // samples of the decaying impulse
    bool favorite;
};

constexpr DemoCabinet kCabinets[] = {
    { "Harrow 4x12 Closed.wav", 256, false },
    { "Velloc 2x12 Open.wav", 192, true },
    { "Ostin 1x10 Small.wav", 128, false },
};

// Both strings repeat a fileName from the tables above and have to change together with it.
constexpr const char* kPlayedCapture = "Velloc Chime.nam";
constexpr const char* kPlayedCabinet = "Harrow 4x12 Closed.wav";

// A one-tap "Linear" NAM capture that states its loudness, so nothing is measured.
std::string captureDocument(const DemoCapture& capture)
{
    nlohmann::json metadata = { { "name", capture.name }, { "gear_make", capture.make }, { "gear_model", capture.model },
                                { "gear_type", capture.gearType }, { "loudness", -18.0 } };
    // An empty tone type leaves the key out altogether, so the document holds no blank value.
    if (*capture.toneType != '\0')
        metadata["tone_type"] = capture.toneType;
    // A receptive field of 1 without bias needs exactly one weight, so the output is simply half
    // the input.
    const nlohmann::json document = { { "version", "0.5.4" },
                                      { "architecture", "Linear" },
                                      { "config", { { "receptive_field", 1 }, { "bias", false } } },
                                      { "weights", { 0.5f } },
                                      { "sample_rate", capture.rate },
                                      { "metadata", metadata } };
    return document.dump();
}

std::vector<float> decayingImpulse(int length)
{
    // Starts at 1 and flips sign on each sample, with the odd ones at half strength: sample 1 is
    // about -0.48 and sample 24 about 0.37.
    std::vector<float> samples(static_cast<size_t>(length), 0.0f);
    for (int i = 0; i < length; ++i)
        samples[static_cast<size_t>(i)] = std::exp(-static_cast<float>(i) / 24.0f) * (i % 2 == 0 ? 1.0f : -0.5f);
    return samples;
}
} // namespace

DemoLibrary::DemoLibrary()
    : base(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorvane-demo-" + juce::Uuid().toString()))
{
    // Also creates the base folder above it, which the presets path and the staging folder share.
    base.getChildFile("Captures").createDirectory();
    setenv("TOVREL_GALDRIS_LIBRARY", base.getChildFile("Captures").getFullPathName().toRawUTF8(), 1);
    setenv("TOVREL_GALDRIS_PRESETS", base.getChildFile("Presets.xml").getFullPathName().toRawUTF8(), 1);
}

DemoLibrary::~DemoLibrary() { base.deleteRecursively(); }

juce::StringArray DemoLibrary::fill(galdris::GaldrisProcessor& processor) const
{
    juce::StringArray problems;
    const auto staging = base.getChildFile("staging");
    staging.createDirectory();
    const auto& library = processor.library;

    const auto import = [&](const juce::File& file, const std::string& pack)
    {
        const auto result = library.importFile(galdris::pathFromUtf8(file.getFullPathName().toStdString()), pack);
        if (! result.ok)
            problems.add(file.getFileName() + ": " + juce::String(result.error));
    };

    for (const auto& capture : kCaptures)
    {
        const auto file = staging.getChildFile(capture.fileName);
        // A failed write is noted but the import is still tried, so one bad file can add two
        // problems.
        if (! file.replaceWithText(captureDocument(capture)))
            problems.add("cannot write " + file.getFullPathName());
        import(file, capture.pack);
    }
    for (const auto& cabinet : kCabinets)
    {
        const auto file = staging.getChildFile(cabinet.fileName);
        neural::writeFloatWav(file.getFullPathName().toStdString(), { decayingImpulse(cabinet.length) }, 48000.0);
        import(file, {});
    }

    // Favourites and earlier loads, an hour apart, the newest first in rank.
    const auto now = static_cast<std::int64_t>(juce::Time::currentTimeMillis() / 1000);
    // Indexing with a file name creates the entry if it is absent, so a capture whose import
    // failed can still get a record here.
    library.updateIndex([&](nlohmann::json& entries)
    {
        for (const auto& capture : kCaptures)
        {
            if (capture.favorite)
                entries[capture.fileName]["favorite"] = true;
            // Rank 1 becomes two hours ago, rank 2 three and rank 3 four. Rank 0 gets no time at
            // all.
            if (capture.recentRank > 0)
                entries[capture.fileName]["lastLoadedAt"] = now - 3600 * (capture.recentRank + 1);
        }
        for (const auto& cabinet : kCabinets)
            if (cabinet.favorite)
                entries[cabinet.fileName]["favorite"] = true;
    });

    // The notice is read straight after each failed load, before the next load can replace it.
    // Slot 0 takes the capture and slot 1 the cabinet.
    if (! processor.loadFromLibrary(0, kPlayedCapture))
        problems.add(juce::String("slot 0: ") + processor.notice);
    if (! processor.loadFromLibrary(1, kPlayedCabinet))
        problems.add(juce::String("slot 1: ") + processor.notice);
    return problems;
}
} // namespace faceshot
