// Every reader of outside data under the mutation fuzzer: one row per reader, with its seeds,
// how it is called, what it may write and what its refusal looks like. A new reader joins by
// adding a row. QUORVANE_FUZZ_ITERATIONS raises the count; the seed of every row is fixed.

#include "board/BoardProcessor.h"
#include "galdris/GaldrisProcessor.h"
#include "galdris/library/CapturePack.h"
#include "galdris/library/Library.h"
#include "galdris/library/LibraryEntry.h"
#include "galdris/library/UserPresetStore.h"
#include "galdris/models/LoadResult.h"
#include "galdris/models/ModelLoader.h"
#include "galdris/t3k/Downloads.h"
#include "galdris/t3k/FixtureTransport.h"
#include "galdris/t3k/Pictures.h"
#include "galdris/t3k/Session.h"
#include "neural/dsp/WavFile.h"
#include "platform/files/UserProtection.h"
#include "platform/text/Utf8Text.h"
#include "platform/text/XmlText.h"
#include "t3k/http/CallbackResult.h"
#include "t3k/http/LoopbackServer.h"
#include "t3k/records/Model.h"
#include "t3k/records/Tone.h"
#include "t3k/records/User.h"
#include "t3k/SettingsStore.h"
#include "t3k/Tone3000Client.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris/library/ZipTestFiles.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MutationFuzzer.h"
#include "tests/support/TempHome.h"
#include "tovrel/ParseJson.h"
#include "tovrel/TovrelUpdates.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using quorvane_test::FuzzBroken;
using quorvane_test::FuzzOutcome;
using quorvane_test::FuzzReader;
using quorvane_test::FuzzRow;

// Iterations per row by default: the whole stage stays well inside two minutes on 8 cores
// under the sanitizers.
constexpr int kDefaultIterations = 400;

// Reads the bytes unchanged, zeros and line ends included. A file that cannot be opened gives an
// empty string and no error.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream closes on return, so a reader called next sees the
// complete content.
void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Takes the length from the block, so zero bytes inside a state are kept.
std::string bytesOf(const juce::MemoryBlock& block) { return {static_cast<const char*>(block.getData()), block.getSize()}; }

juce::File juceFile(const fs::path& path) { return juce::File(juce::String::fromUTF8(path.string().c_str())); }

juce::String utf8(const std::string& bytes) { return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())); }

// Every file now in the folder (for readers whose every output is theirs to keep).
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory())
            files.push_back(it->path());
    return files;
}

// Throws instead of recording a failure, so the lines after a call may rely on the condition: the
// token reply, for one, is read straight after the check that it arrived.
void expect(bool condition, const std::string& what)
{
    if (!condition)
        throw FuzzBroken(what);
}

// ---- Plug-in states: a state that does not parse leaves the processor as it was ----

template <typename Processor>
juce::MemoryBlock stateOf(Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Makes a reader around one processor that lives through the whole row. Its seeds are the state as
// constructed, the state after vary has changed it, and the second one unpacked to XML and packed
// again.
template <typename Processor>
FuzzReader pluginStateReader(std::function<void(Processor&)> vary)
{
    // Shared, because the read function below outlives this call and works on the same processor
    // for each input.
    auto processor = std::make_shared<Processor>();
    processor->setPlayConfigDetails(2, 2, 48000.0, 256);
    processor->prepareToPlay(48000.0, 256);
    FuzzReader reader;
    reader.seeds.push_back(bytesOf(stateOf(*processor)));
    vary(*processor);
    reader.seeds.push_back(bytesOf(stateOf(*processor)));
    // The XML itself as a seed too, so that mutations reach the tree and not only the header.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(reader.seeds.back().data(), static_cast<int>(reader.seeds.back().size())))
    {
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary(*xml, wrapped);
        reader.seeds.push_back(bytesOf(wrapped));
    }
    const auto clean = reader.seeds.front();
    reader.read = [processor, clean](const std::string& input, const fs::path&) {
        // Back to the first state before each input, so that neither the comparison nor the sound
        // depends on the input before.
        processor->setStateInformation(clean.data(), static_cast<int>(clean.size()));
        const auto before = bytesOf(stateOf(*processor));
        processor->setStateInformation(input.data(), static_cast<int>(input.size()));
        const auto after = bytesOf(stateOf(*processor));
        // Whether the state was XML at all; JUCE's parser is only asked about text it survives.
        const bool parses = platform::isReadableXmlState(input.data(), static_cast<int>(input.size()), 32)
                            && juce::AudioProcessor::getXmlFromBinary(input.data(), static_cast<int>(input.size())) != nullptr;
        // This holds in one direction: a state that does parse may change the processor or leave
        // it alone.
        if (!parses)
            expect(after == before, "a state that is not XML changed the processor");
        // Whatever it took, the processor still plays a block of finite samples.
        juce::AudioBuffer<float> buffer(2, 256);
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i, 0.3f * std::sin(0.05f * static_cast<float>(i))), buffer.setSample(1, i, buffer.getSample(0, i));
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                expect(std::isfinite(buffer.getSample(c, i)), "a restored state played a non-finite sample");
        // The list of kept files is empty, as the processor is given no path in the scratch
        // folder.
        return FuzzOutcome {!parses, {}};
    };
    return reader;
}

FuzzReader boardState()
{
    // Moves the parameters to 0.7 and reverses the chain, so that the second seed carries values
    // and an order of its own.
    return pluginStateReader<BoardProcessor>([](BoardProcessor& p) {
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost(0.7f);
        const int order[8] = {7, 6, 5, 4, 3, 2, 1, 0};
        p.setChainOrder(order);
    });
}

FuzzReader pedalState()
{
    // Sets the parameters to one common value for a second seed; there is no chain order to change
    // here.
    return pluginStateReader<galdris::GaldrisProcessor>([](galdris::GaldrisProcessor& p) {
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost(0.3f);
    });
}

// ---- Model files: every failure is a status from 1 to 4 with one of the fixed sentences ----

FuzzOutcome loadModel(const std::string& input, const fs::path& folder, const std::string& name)
{
    const auto file = folder / name;
    writeBytes(file, input);
    auto result = galdris::loadModelFile(file);
    if (result.ok())
    {
        auto& model = *result.model;
        // A steady input of 0.25 over one full block of the prepared size drives the weights that
        // a damaged file may have brought in.
        model.prepare(48000.0, 64);
        std::vector<float> in(64, 0.25f), out(64);
        model.process(in.data(), out.data(), 64);
        for (const float y : out)
            expect(std::isfinite(y), "a loaded model played a non-finite sample");
        return {false, {file}};
    }
    expect(result.status >= 1 && result.status <= 4, "a failed load with status " + std::to_string(result.status));
    expect(result.message.isNotEmpty(), "a failed load without its sentence");
    return {true, {file}};
}

FuzzReader namFile()
{
    FuzzReader reader;
    // Four small networks of different kinds, so that mutations start inside each of their
    // layouts.
    for (const char* name : {"linear_bias", "lstm_1x3", "wavenet_tiny", "convnet_bn"})
        reader.seeds.push_back(fileText(quorvane_test::fixturePath(std::string("nam/") + name + ".nam")));
    reader.seeds.push_back(library_files::captureDocument().dump());
    reader.read = [](const std::string& input, const fs::path& folder) { return loadModel(input, folder, "capture.nam"); };
    return reader;
}

FuzzReader aidaFile()
{
    FuzzReader reader;
    for (const char* name : {"keras_dense", "keras_gru_1d", "keras_lstm_1d"})
        reader.seeds.push_back(fileText(quorvane_test::fixturePath(std::string("aida/") + name + ".json")));
    reader.read = [](const std::string& input, const fs::path& folder) {
        // The same bytes as ".aidax" and as a ".json" that may be either kind.
        auto outcome = loadModel(input, folder, "model.aidax");
        const auto second = loadModel(input, folder, "model.json");
        outcome.kept.insert(outcome.kept.end(), second.kept.begin(), second.kept.end());
        // Refused only when both names were; if one of them loads, the input counts as taken.
        outcome.refused = outcome.refused && second.refused;
        return outcome;
    };
    return reader;
}

FuzzReader cabinetWav()
{
    FuzzReader reader;
    const auto scratch = fs::temp_directory_path() / "cabinet-seeds";
    fs::create_directories(scratch);
    // 48 frames, 1 ms at 48 kHz, with a second, inverted tap at frame 5. The seeds differ in
    // channel count and rate, so both header fields vary from the start.
    std::vector<float> impulse(48, 0.0f);
    impulse[0] = 1.0f;
    impulse[5] = -0.5f;
    neural::writeFloatWav((scratch / "a.wav").string(), {impulse}, 48000.0);
    neural::writeFloatWav((scratch / "b.wav").string(), {impulse, impulse}, 44100.0);
    reader.seeds = {fileText(scratch / "a.wav"), fileText(scratch / "b.wav")};
    // The seeds are in memory by now, so the scratch files can go.
    fs::remove_all(scratch);
    reader.read = [](const std::string& input, const fs::path& folder) { return loadModel(input, folder, "cabinet.wav"); };
    return reader;
}

// ---- The library: index, sidecars and source records ----

nlohmann::json indexWith(const nlohmann::json& entries) { return {{"entries", entries}, {"version", 1}}; }

// A broken index may be set aside beside the new one; that, the index and the folder's lock
// file (which stays, as every change takes it) are all it leaves.
bool isIndexFile(const fs::path& file)
{
    const auto name = file.filename().string();
    return name == ".library.json" || name.rfind(".library.json.broken-", 0) == 0;
}

FuzzReader libraryIndex()
{
    FuzzReader reader;
    const nlohmann::json record = {{"favorite", true}, {"lastLoadedAt", 1700000000}, {"pack", "Amps"}};
    // One seed has no entries, the other a full record beside one with a single field.
    reader.seeds = {indexWith(nlohmann::json::object()).dump(1), indexWith({{"Plexi.nam", record}, {"Cab.wav", {{"favorite", false}}}}).dump(1)};
    reader.read = [](const std::string& input, const fs::path& folder) {
        const auto library = library_files::libraryAt(folder);
        // The damaged index is in place before the first read, so the same library object has to
        // read it, change it and read it again.
        writeBytes(library.indexPath(), input);
        const auto entries = library.readIndex();
        expect(entries.is_object(), "the index's entries are not an object");
        (void) library.sourceOf("Plexi.nam");
        // The capture arrives after the damaged index has been read, just in time for setFavorite
        // to have a real file to mark.
        library_files::writeCapture(folder, "Plexi.nam");
        const bool marked = library.setFavorite("Plexi.nam", true);
        expect(marked, "a change of a damaged index failed");
        expect(library.readIndex().contains("Plexi.nam"), "the change is not in the index");
        FuzzOutcome outcome;
        // An index that is valid but empty counts as refused as well, since both give an empty
        // object.
        outcome.refused = entries.empty();
        // A file of another name is left out of the list, so that it stands out as something the
        // library should not have written.
        for (const auto& file : filesIn(folder))
            if (isIndexFile(file) || file.filename() == ".library.lock" || file.filename() == "Plexi.nam"
                || file.filename() == "Plexi.nam.json")
                outcome.kept.push_back(file);
        return outcome;
    };
    return reader;
}

FuzzReader sidecar()
{
    FuzzReader reader;
    const auto scratch = fs::temp_directory_path() / "sidecar-seeds";
    library_files::writeCapture(scratch, "Plexi.nam");
    library_files::writeCabinet(scratch, "Cab.wav");
    (void) library_files::libraryAt(scratch).entries();
    // The scratch library was listed first so that both sidecars exist; these seeds have the form
    // the library itself writes.
    reader.seeds = {fileText(scratch / "Plexi.nam.json"), fileText(scratch / "Cab.wav.json")};
    fs::remove_all(scratch);
    reader.read = [](const std::string& input, const fs::path& folder) {
        const auto library = library_files::libraryAt(folder);
        const auto capture = library_files::writeCapture(folder, "Plexi.nam");
        // Written after the capture, so that the damaged sidecar is the one found beside it.
        writeBytes(galdris::sidecarPath(capture), input);
        galdris::LibraryEntry entry;
        entry.fileName = "Plexi.nam";
        const bool read = library.readMeta(capture, entry);
        // A sidecar that does not serve is replaced by the file's own information.
        const auto entries = library.entries();
        // Whatever the sidecar says, the capture stays listed once, under its own name and with a
        // format.
        expect(entries.size() == 1 && entries[0].fileName == "Plexi.nam", "the listing lost the capture");
        expect(!entries[0].format.empty(), "the listing has no format");
        // Everything in the folder may stay here, as the library may rewrite the sidecar and its
        // index while listing.
        return FuzzOutcome {!read, filesIn(folder)};
    };
    return reader;
}

FuzzReader sourceRecord()
{
    FuzzReader reader;
    const nlohmann::json source = {{"service", "tone3000"}, {"toneId", 42},       {"modelId", 7},
                                   {"toneTitle", "Plexi"},  {"creator", "kim"},   {"creatorName", "Kim"},
                                   {"gear", "amp"},         {"format", "nam"},    {"license", "CC-BY"},
                                   {"url", "https://x/7"},  {"image", "https://x/i.jpg"}};
    // The second seed has its toneId as text instead of a number, and leaves out most fields.
    reader.seeds = {source.dump(), nlohmann::json {{"service", "tone3000"}, {"toneId", "42"}}.dump()};
    reader.read = [](const std::string& input, const fs::path& folder) {
        const auto library = library_files::libraryAt(folder);
        library_files::writeCapture(folder, "Plexi.nam");
        // The record as the index holds it, so that it is read the way the library reads it.
        const std::string index = R"({"entries": {"Plexi.nam": {"source": )" + input + R"(}}, "version": 1})";
        writeBytes(library.indexPath(), index);
        const auto found = library.sourceOf("Plexi.nam");
        (void) library.findDownloaded("tone3000", found.modelId);
        // The last argument turns exceptions off: text that does not parse comes back as a
        // discarded value, which the next line skips.
        const auto direct = nlohmann::json::parse(input, nullptr, false);
        if (!direct.is_discarded())
            (void) galdris::sourceFromJson(direct);
        std::vector<fs::path> kept;
        for (const auto& file : filesIn(folder))
            if (isIndexFile(file) || file.filename() == ".library.lock" || file.filename() == "Plexi.nam")
                kept.push_back(file);
        // A record without a service counts as none, so an empty name is the sign of refusal.
        return FuzzOutcome {found.service.empty(), kept};
    };
    return reader;
}

// ---- Zip capture packs: a refused pack leaves nothing; a taken one only its captures ----

std::string zipBytes(const std::vector<zip_files::Entry>& entries)
{
    const auto file = fs::temp_directory_path() / "pack-seed.zip";
    zip_files::write(file, entries);
    auto bytes = fileText(file);
    fs::remove(file);
    return bytes;
}

FuzzReader capturePack()
{
    FuzzReader reader;
    const auto capture = library_files::captureDocument().dump();
    reader.seeds = {zipBytes({{"Plexi.nam", capture}, {"Amps/Cab.json", capture, true}, {"readme.txt", "hello"}}),
                    zipBytes({{"A.nam", capture, true}, {"B.aidax", "{}"}, {"sub/dir/C.wav", "RIFF"}})};
    // Archives no archiver makes: many entries, long and climbing names, links, lying sizes.
    reader.shape = [capture](const std::string&, std::mt19937& random) {
        std::vector<zip_files::Entry> entries;
        const int kind = static_cast<int>(random() % 5);
        // Kind 0 makes 1500 to 2499 tiny entries; the other kinds make 1 to 8 with a real capture
        // inside.
        const int count = kind == 0 ? 1500 + static_cast<int>(random() % 1000) : 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
        {
            zip_files::Entry entry;
            entry.name = std::to_string(i);
            entry.name += ".nam";
            entry.data = kind == 0 ? "x" : capture;
            if (kind == 1)
                entry.name = std::string(200 + random() % 4000, 'n') + ".nam";
            if (kind == 2)
                entry.name.insert(0, random() % 2 ? "../../" : "/");
            if (kind == 3)
                entry.symlink = true;
            if (kind == 4)
                entry.declaredSize = static_cast<std::int64_t>(random() % 3 == 0 ? 0xFFFFFFFFu : random() % 64);
            entry.deflate = random() % 2 == 0;
            entries.push_back(entry);
        }
        return zipBytes(entries);
    };
    reader.read = [](const std::string& input, const fs::path& folder) {
        const auto zip = folder / "pack.zip";
        writeBytes(zip, input);
        const auto destination = folder / "out";
        const auto unpacked = galdris::unpackCapturePack(juceFile(zip), juceFile(destination));
        // The archive itself was put there by this read, so it may stay even when the pack is
        // refused.
        FuzzOutcome outcome {unpacked.error.isNotEmpty(), {zip}};
        if (outcome.refused)
            expect(unpacked.files.isEmpty(), "a refused pack reported files");
        for (const auto& file : unpacked.files)
        {
            const fs::path path = file.getFullPathName().toStdString();
            // The parent must be the destination itself, which rules out subfolders as well as
            // climbing names: sub/dir/C.wav may only arrive flat.
            expect(path.parent_path() == destination, "a pack entry landed outside its folder: " + path.string());
            outcome.kept.push_back(path);
        }
        return outcome;
    };
    return reader;
}

// ---- The user presets file: a broken one gives no presets and is set aside on the next save ----

FuzzReader presetsFile()
{
    FuzzReader reader;
    const auto scratch = fs::temp_directory_path() / "presets-seeds";
    fs::create_directories(scratch);
    galdris::UserPresetStore store(juceFile(scratch / "presets.xml"));
    juce::ValueTree state("GALDRIS");
    state.setProperty("gain", 0.5, nullptr);
    state.appendChild(juce::ValueTree("SLOT").setProperty("file", "/a/b.nam", nullptr), nullptr);
    store.put("Crunch", state);
    // The tab puts a control character into a preset name, which the file has to carry through
    // XML.
    store.put("Clean\tlead", state);
    reader.seeds = {fileText(scratch / "presets.xml")};
    fs::remove_all(scratch);
    reader.read = [state](const std::string& input, const fs::path& folder) {
        const auto file = folder / "presets.xml";
        writeBytes(file, input);
        galdris::UserPresetStore presets(juceFile(file));
        presets.load();
        // Taken right after the load and before the put below, which writes the file anew.
        const bool broken = presets.condition == galdris::UserPresetStore::FileCondition::broken;
        if (broken)
            expect(presets.entries.empty(), "a broken presets file gave presets");
        for (const auto& entry : presets.entries)
            expect(entry.name.length() <= galdris::UserPresetStore::kMaxNameLength, "a preset name past its length");
        // Saving has to work whatever the file held before, and the name has to come back
        // unchanged.
        const auto stored = presets.put("Fuzz", state);
        expect(stored == "Fuzz", "a preset could not be stored over a damaged file");
        // A file that is intact but holds no presets counts as refused too.
        FuzzOutcome outcome {broken || presets.entries.empty(), {}};
        for (const auto& kept : filesIn(folder))
            if (kept == file || kept.filename() == "presets.xml.lock" || kept.filename().string().rfind("presets.xml.broken-", 0) == 0)
                outcome.kept.push_back(kept);
        return outcome;
    };
    return reader;
}

// ---- The update check: the versions document and the cache ----

juce::String versionsDocument(const juce::String& version)
{
    return R"({"products": {"quorvane-board": {"version": ")" + version
         + R"(", "url": "https://example.invalid/get", "notes": "https://example.invalid/notes", "important": false}}})";
}

// Looks at version and address only when an update is offered; without one both may be empty.
void checkInfo(const tovrel::UpdateInfo& info)
{
    if (info.available)
        expect(info.version.isNotEmpty() && info.url.isNotEmpty(), "an update without its version or address");
}

FuzzReader versions()
{
    FuzzReader reader;
    // Against the running version 1.2.13 used below, the seeds are a newer version, the same one,
    // and a document that does not name the product.
    reader.seeds = {versionsDocument("1.3.0").toStdString(), versionsDocument("1.2.13").toStdString(),
                    R"({"products": {"other": {"version": "9"}}, "extra": [1, 2.5, null, true]})"};
    reader.read = [](const std::string& input, const fs::path& folder) {
        const auto file = folder / "versions.json";
        writeBytes(file, input);
        const auto document = tovrel::TovrelUpdates::fetch(juce::String(file.string()));
        const auto cacheFile = juceFile(folder / "update_check.json");
        // Starts out as refused; that changes only when the document has products and an update
        // comes out of them.
        FuzzOutcome outcome {true, {file, folder / "update_check.json"}};
        if (document.isObject() && document["products"].isObject())
        {
            // What the background job makes of it.
            auto cache = tovrel::TovrelUpdates::readCache(cacheFile);
            // The cache is dated 100 seconds before the time passed to infoFromCache below, so it
            // is a fresh one.
            cache.getDynamicObject()->setProperty("fetched", 1700000000);
            cache.getDynamicObject()->setProperty("products", document["products"]);
            expect(tovrel::TovrelUpdates::writeCache(cacheFile, cache), "the cache could not be written");
            // Reads the cache back from disk, so the damaged values also pass through writing and
            // parsing.
            const auto info = tovrel::TovrelUpdates::infoFromCache(tovrel::TovrelUpdates::readCache(cacheFile), "quorvane-board",
                                                                   "1.2.13", 1700000100);
            checkInfo(info);
            outcome.refused = !info.available;
        }
        return outcome;
    };
    return reader;
}

FuzzReader updateCache()
{
    FuzzReader reader;
    // In the first seed the snooze for 1.4 runs until 1700600000, well past the time of 1700000100
    // used below; the second has an attempt and nothing fetched.
    reader.seeds = {R"({"attempted": 1700000000, "fetched": 1700000000, "products": {"quorvane-board": {"version": "1.4", "url": "https://x", "notes": "https://n"}}, "snooze": {"quorvane-board": {"version": "1.4", "until": 1700600000}}})",
                    R"({"attempted": 1699999000})"};
    reader.read = [](const std::string& input, const fs::path& folder) {
        const auto file = folder / "update_check.json";
        writeBytes(file, input);
        const auto cache = tovrel::TovrelUpdates::readCache(juceFile(file));
        // Even a damaged cache has to read as an object, because the calls below are handed it
        // without another check.
        expect(cache.isObject(), "the cache read is not an object");
        (void) tovrel::TovrelUpdates::shouldFetch(cache, 1700000100);
        const auto info = tovrel::TovrelUpdates::infoFromCache(cache, "quorvane-board", "1.2.13", 1700000100);
        checkInfo(info);
        (void) tovrel::TovrelUpdates::parseVersion(info.version);
        return FuzzOutcome {!info.available, {file}};
    };
    return reader;
}

// ---- TONE3000: stored tokens, token and catalogue replies, the redirect ----

// Answers every request at once with the reply under test.
struct ScriptedTransport : t3k::ui::HttpTransport
{
    juce::String body;
    int status = 200;
    // Calls back before it returns, so a client call over this transport can be checked on the
    // next line, without a message loop.
    void send(t3k::ui::HttpRequest, std::function<void(t3k::ui::HttpResponse)> callback) override
    {
        t3k::ui::HttpResponse response;
        response.status = status;
        response.body = body;
        callback(response);
    }
};

struct ClientRig
{
    // Transport and store are declared before the client because members are built in that order
    // and the client is given both.
    ScriptedTransport transport;
    t3k::ui::SettingsStore store;
    t3k::ui::Tone3000Client client {transport, store, "http://127.0.0.1:9", "tq_fuzz"};
    // Time stands still at 1,700,000,000,000 ms. Tokens saved with 1,800,000,000,000 have
    // therefore not expired, however long a run takes.
    ClientRig() { client.clock = [] { return juce::int64 {1'700'000'000'000}; }; }
};

// Accepts the printable ASCII characters from 0x21 to 0x7e, so a space, a line break or an
// accented letter fails. Empty text passes, which is why callers check the access token for
// content separately.
bool headerSafe(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x21 || *p > 0x7e)
            return false;
    return true;
}

FuzzReader storedTokens()
{
    auto rig = std::make_shared<ClientRig>();
    rig->client.saveTokens({"access-A1", "refresh-R1", 1'800'000'000'000});
    FuzzReader reader;
    // The first seed is whatever form saveTokens stores; the second is the plain JSON form.
    reader.seeds = {rig->store.get(t3k::ui::Tone3000Client::tokensKey).toStdString(),
                    R"({"access_token": "access-A1", "refresh_token": "refresh-R1", "expires_at": 1800000000000})"};
    reader.read = [rig](const std::string& input, const fs::path&) {
        // Overwrites the stored text on each read, so tokens from the input before cannot be taken
        // for this one's.
        rig->store.set(t3k::ui::Tone3000Client::tokensKey, utf8(input));
        const auto tokens = rig->client.loadTokens();
        if (tokens.has_value())
            expect(tokens->accessToken.isNotEmpty() && headerSafe(tokens->accessToken) && headerSafe(tokens->refreshToken),
                   "stored tokens that cannot go in a header were taken");
        bool answered = false;
        rig->client.withAccessToken([&answered](t3k::ui::Result<juce::String>) { answered = true; });
        // With no tokens to use, the answer has to come before the call returns; with tokens the
        // check lets it stay open.
        expect(answered || tokens.has_value(), "a request for a token was never answered");
        return FuzzOutcome {!tokens.has_value(), {}};
    };
    return reader;
}

FuzzReader sessionSettings()
{
    // The shared settings file itself, as another process may have left it.
    FuzzReader reader;
    const auto scratch = fs::temp_directory_path() / "settings-seeds";
    fs::create_directories(scratch);
    {
        // The inner block destroys client, store and file before the seed is read back from disk.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file(juceFile(scratch / "session.settings"), options);
        t3k::ui::SettingsStore store(&file);
        ScriptedTransport transport;
        t3k::ui::Tone3000Client client(transport, store, "http://127.0.0.1:9", "tq_fuzz");
        client.saveTokens({"access-A1", "refresh-R1", 1'800'000'000'000});
        store.set("tovrel.t3k.splashSeen", "1");
        // The seed is read from the path, so the values have to be on disk and not just in memory.
        file.saveIfNeeded();
    }
    reader.seeds = {fileText(scratch / "session.settings")};
    fs::remove_all(scratch);
    reader.read = [](const std::string& input, const fs::path& folder) {
        // Made before the file exists, so that the store's own re-read is what reads it.
        const auto path = folder / "session.settings";
        juce::PropertiesFile::Options options;
        // A negative delay turns off timed saving, so no timer writes over the input while it is
        // being read.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile file(juceFile(path), options);
        writeBytes(path, input);
        juce::InterProcessLock lock("quorvane-fuzz-settings");
        t3k::ui::SettingsStore store(&file, &lock);
        // The properties were created before the input was written, so without this call they
        // would not hold it.
        store.refresh();
        ScriptedTransport transport;
        t3k::ui::Tone3000Client client(transport, store, "http://127.0.0.1:9", "tq_fuzz");
        const auto tokens = client.loadTokens();
        (void) store.get("tovrel.t3k.splashSeen");
        return FuzzOutcome {!tokens.has_value(), {path}};
    };
    return reader;
}

FuzzReader tokenReply()
{
    auto rig = std::make_shared<ClientRig>();
    FuzzReader reader;
    reader.seeds = {R"({"access_token": "access-A2", "refresh_token": "refresh-R2", "expires_in": 3600, "token_type": "Bearer"})",
                    R"({"error": "invalid_grant", "error_description": "expired"})"};
    reader.read = [rig](const std::string& input, const fs::path&) {
        rig->transport.body = utf8(input);
        std::optional<t3k::ui::Result<t3k::ui::Tokens>> reply;
        // The scripted transport answers inside the call, so reply is filled by the time it
        // returns.
        rig->client.exchangeCode("code", "verifier", "http://127.0.0.1:1/", [&reply](t3k::ui::Result<t3k::ui::Tokens> r) { reply = std::move(r); });
        expect(reply.has_value(), "the token reply was never answered");
        if (reply->ok)
        {
            expect(reply->value.accessToken.isNotEmpty() && headerSafe(reply->value.accessToken)
                       && headerSafe(reply->value.refreshToken),
                   "a token reply that cannot go in a header was taken");
            // The rig's clock stands at this value, so a negative or overflowing expires_in must
            // not give an expiry before it.
            expect(reply->value.expiresAt >= 1'700'000'000'000, "tokens that expired before they arrived");
        }
        else
            expect(reply->error.isNotEmpty(), "a refused token reply without its code");
        return FuzzOutcome {!reply->ok, {}};
    };
    return reader;
}

FuzzReader catalogueReply()
{
    auto rig = std::make_shared<ClientRig>();
    // Saved once for the whole row; they outlast the rig's fixed clock.
    rig->client.saveTokens({"access-A1", "refresh-R1", 1'800'000'000'000});
    FuzzReader reader;
    const std::string tone = R"({"id": 42, "title": "Plexi", "description": "crunch", "gear": "amp", "format": "nam",
        "images": ["https://i/1.jpg"], "models_count": 3, "a2_models_count": 1, "favorites_count": 7, "is_favorite": true,
        "downloads_count": 12, "published_at": "2024-01-02T00:00:00Z",
        "user": {"id": 9, "username": "kim", "display_name": "Kim", "is_verified": true, "avatar_url": "https://a"},
        "models": [{"id": 5, "name": "Crunch", "model_url": "https://m/5", "size": "standard"}],
        "makes": [{"name": "Marshall"}], "tags": [{"name": "rock"}], "url": "https://t/42"})";
    // The same tone alone, twice inside a page, and a user whose picture is null, so that single
    // records and lists are both reached.
    reader.seeds = {tone, R"({"data": [)" + tone + "," + tone + R"(], "page": 1, "total": 2, "total_pages": 1})",
                    R"({"id": "u9", "username": "kim", "avatar_url": null})"};
    reader.read = [rig](const std::string& input, const fs::path&) {
        rig->transport.body = utf8(input);
        std::optional<t3k::ui::Result<juce::var>> reply;
        rig->client.listTones("/api/v1/tones/search?page=1", [&reply](t3k::ui::Result<juce::var> r) { reply = std::move(r); });
        expect(reply.has_value(), "the catalogue reply was never answered");
        // The value is read whether or not the reply was good, as tone, as user and as model: the
        // readers have to survive a record of the wrong kind.
        const auto& value = reply->value;
        (void) t3k::ui::readTone(value);
        (void) t3k::ui::readUser(value);
        (void) t3k::ui::readModel(value);
        // A data field that is missing or not a list gives a null pointer here, and the loop is
        // skipped.
        if (const auto* data = value.getProperty("data", {}).getArray())
            for (const auto& element : *data)
                (void) t3k::ui::readTone(element);
        return FuzzOutcome {!value.isObject(), {}};
    };
    return reader;
}

// The listener and the reading of its redirect: a request is answered, a good one hands its
// query over once, and parseCallback reads any query into one of its three kinds.
FuzzReader loopbackRedirect()
{
    // Keeps one listener for the whole row, along with the last query it handed over.
    struct Rig
    {
        t3k::ui::LoopbackServer server;
        std::optional<juce::String> query;
    };
    auto rig = std::make_shared<Rig>();
    // Captures the plain pointer on purpose: a shared one held by the server inside the rig would
    // form a cycle, and the rig would never be freed.
    rig->server.onQuery = [rig = rig.get()](const juce::String& q) { rig->query = q; };
    FuzzReader reader;
    reader.seeds = {"GET /?code=SECRET-code&state=st4te HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n",
                    "GET /?error=access_denied&error_description=No%20thanks&state=st4te HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                    "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
    reader.read = [rig](const std::string& input, const fs::path&) {
        // Port 0 means not started yet, so the listener comes up with the first input instead of
        // while the seeds are built.
        if (rig->server.getPort() == 0)
            expect(rig->server.start(), "the listener did not start");
        // Cleared before connecting; a query left from the previous input would pass for this
        // one's.
        rig->query.reset();
        juce::StreamingSocket socket;
        expect(socket.connect("127.0.0.1", rig->server.getPort(), 2000), "no connection to the listener");
        (void) ::send(socket.getRawSocketHandle(), input.data(), input.size(), MSG_NOSIGNAL);
        ::shutdown(socket.getRawSocketHandle(), SHUT_WR);
        // The sending side is already shut down, so the listener sees the end of a head that stops
        // short instead of waiting for more.
        std::string replyText;
        char buffer[4096];
        // Collects until the listener closes the connection, which reads as 0 or less, or until
        // nothing arrives for five seconds.
        while (socket.waitUntilReady(true, 5000) == 1)
        {
            const int n = socket.read(buffer, sizeof buffer, false);
            if (n <= 0)
                break;
            replyText.append(buffer, static_cast<std::size_t>(n));
        }
        // The listener answers once it has a whole head (or its cap) and closes with the rest
        // unread, which may reset the connection before its answer is read here.
        const auto headEnd = input.find("\r\n\r\n");
        // Bytes past the blank line or past the cap are the ones the listener may leave unread. A
        // head that ends exactly with the blank line has none, so its answer must arrive.
        const bool unread = (headEnd != std::string::npos && headEnd + 4 < input.size())
                            || input.size() > static_cast<std::size_t>(t3k::ui::LoopbackServer::maxHeadBytes);
        const bool cut = replyText.empty() && unread;
        // An empty answer passes only in the cut case; whatever was received has to start with one
        // of the two status lines.
        expect(cut || replyText.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 || replyText.rfind("HTTP/1.1 404 Not Found\r\n", 0) == 0,
               "the listener answered neither 200 nor 404");
        const bool accepted = replyText.rfind("HTTP/1.1 200", 0) == 0;
        if (accepted)
            expect(quorvane_test::pumpUntil([&] { return rig->query.has_value(); }), "a redirect's query never arrived");
        else if (cut)
            quorvane_test::pumpUntil([&] { return rig->query.has_value(); }, 200);
        // It stops listening after a redirect: started again at once, so that the next input
        // never meets a listener on its way out.
        if (rig->query.has_value() || !rig->server.isThreadRunning())
        {
            rig->server.stop();
            expect(rig->server.start(), "the listener did not start again");
        }
        // Without a query from the listener, the input's own text as a query; the listener
        // only ever hands over well-formed text.
        const bool wellFormed = platform::isWellFormedUtf8(input.data(), input.size());
        // The state matches the one in the seeds, so an unharmed redirect is read as a received
        // code. Input that is not UTF-8 is replaced by a bare question mark.
        const auto result = t3k::ui::parseCallback(rig->query.value_or(wellFormed ? utf8(input) : juce::String("?")), "st4te");
        expect(result.kind >= 0 && result.kind <= 2, "a redirect of no kind");
        if (result.kind == t3k::ui::CallbackResult::failed)
            expect(result.error.isNotEmpty(), "a failed redirect without its code");
        return FuzzOutcome {result.kind != t3k::ui::CallbackResult::codeReceived, {}};
    };
    return reader;
}

// ---- Pictures: decoded only when their header allows it, read whole or not at all ----

FuzzReader pictures()
{
    FuzzReader reader;
    juce::Image image(juce::Image::RGB, 24, 16, true);
    // The largest products are 23 * 10 = 230 and 15 * 15 = 225, so each fits a colour byte and the
    // gradient does not wrap.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(x * 10), static_cast<juce::uint8>(y * 15), 90));
    for (juce::ImageFileFormat* format : std::initializer_list<juce::ImageFileFormat*> {new juce::PNGImageFormat, new juce::JPEGImageFormat})
    {
        // Takes over the object made in the list above, so each format is deleted at the end of
        // its turn.
        std::unique_ptr<juce::ImageFileFormat> owned(format);
        juce::MemoryOutputStream out;
        owned->writeImageToStream(image, out);
        reader.seeds.emplace_back(static_cast<const char*>(out.getData()), out.getDataSize());
    }
    // The length is given because the data holds zero bytes; without it the string would end at
    // the first one.
    reader.seeds.emplace_back("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00;",
                              35);
    auto server = std::make_shared<quorvane_test::LoopbackHttpServer>();
    // On the heap and shared, so that copies of the read function go on with one count.
    auto count = std::make_shared<int>(0);
    reader.read = [server, count](const std::string& input, const fs::path&) {
        const juce::MemoryBlock bytes(input.data(), input.size());
        const auto declared = galdris::t3k::declaredPixels(input.data(), input.size());
        const auto decoded = galdris::t3k::decodePicture(bytes);
        if (decoded.isValid())
        {
            // The header's size is worked out separately from the decoding, so a picture decoded
            // without a size in its header, or with too large a one, is caught.
            expect(declared.has_value() && *declared <= galdris::t3k::maxPicturePixels, "a picture decoded past its header's check");
            (void) galdris::t3k::trimUniformBorder(galdris::t3k::scaleToFit(decoded, galdris::t3k::libraryPictureSide));
        }
        // A tenth of them over the wire as well (a transfer takes a tenth of a second here).
        if (++*count % 10 == 0)
        {
            quorvane_test::LoopbackHttpServer::Reply reply;
            reply.body = input;
            server->on("/p.jpg", reply);
            const auto read = galdris::t3k::readPicture(juce::String(server->url("/p.jpg")));
            // Compared with the raw input, so damaged bytes that are no picture at all still have
            // to come through complete.
            expect(bytesOf(read) == input, "a served picture was not read whole");
        }
        return FuzzOutcome {!decoded.isValid(), {}};
    };
    return reader;
}

// ---- Session downloads and the offline fixture ----

// Text as the program holds it after a JSON parse: well-formed, with '?' for each byte that
// is not part of a well-formed character.
juce::String wellFormedText(const std::string& bytes)
{
    std::string clean;
    for (std::size_t i = 0; i < bytes.size();)
    {
        std::size_t length = 1;
        while (length <= 4 && i + length <= bytes.size() && !platform::isWellFormedUtf8(bytes.data() + i, length))
            ++length;
        if (length > 4 || i + length > bytes.size())
        {
            clean += '?';
            // Moves on by one byte only, so that a good character right after a bad byte is not
            // lost.
            ++i;
            continue;
        }
        clean.append(bytes, i, length);
        i += length;
    }
    return juce::String::fromUTF8(clean.data(), static_cast<int>(clean.size()));
}

FuzzReader downloadName()
{
    FuzzReader reader;
    reader.seeds = {"Crunch 5\nhttps://cdn.example/models/5.nam?sig=1", "AIDA \xc3\xa9t\xc3\xa9\nhttps://cdn.example/m/7.aidax",
                    "  ..Cab/IR\\x  \nhttps://cdn.example/ir.wav", "\n"};
    reader.read = [](const std::string& input, const fs::path&) {
        // The first line break separates name from address. Without one the whole input is the
        // name and the address is empty.
        const auto cut = input.find('\n');
        const auto name = wellFormedText(input.substr(0, cut));
        const auto url = wellFormedText(cut == std::string::npos ? std::string() : input.substr(cut + 1));
        const auto file = galdris::t3k::downloadFileName(name, url).toStdString();
        expect(galdris::isBareFileName(file), "not a bare file name: " + file);
        // The limit counts UTF-8 bytes, not characters: an accented letter such as those in the
        // second seed takes two.
        expect(file.size() <= static_cast<std::size_t>(galdris::t3k::maxDownloadNameBytes), "a name past its length");
        expect(platform::isWellFormedUtf8(file.data(), file.size()), "a name that is not UTF-8");
        const auto dot = file.rfind('.');
        const auto extension = dot == std::string::npos ? std::string() : file.substr(dot);
        // Holds even when neither name nor address has a usable extension, so one has to be
        // supplied.
        expect(extension == ".nam" || extension == ".wav" || extension == ".aidax" || extension == ".json",
               "a name without a model's extension: " + file);
        // Nothing is refused here: each input, even an empty one, has to give a usable name.
        return FuzzOutcome {false, {}};
    };
    return reader;
}

FuzzReader storeDownload()
{
    FuzzReader reader;
    reader.seeds = {library_files::captureDocument().dump(), fileText(quorvane_test::fixturePath("aida/keras_dense.json"))};
    const auto scratch = fs::temp_directory_path() / "download-seeds";
    reader.seeds.push_back(fileText(library_files::writeCabinet(scratch, "Cab.wav")));
    fs::remove_all(scratch);
    reader.read = [](const std::string& input, const fs::path& folder) {
        // The library is a subfolder, so that the staging folder can lie beside it and be told
        // apart when the files are listed.
        const auto library = library_files::libraryAt(folder / "library");
        const auto staging = galdris::t3k::makeStagingFolder(folder);
        expect(!staging.empty(), "no staging folder");
        galdris::t3k::DownloadResult download;
        // Stands for a transfer that went through, so the damage lies in the bytes and not in the
        // download's status.
        download.ok = true;
        download.status = 200;
        download.bytes = juce::MemoryBlock(input.data(), input.size());
        // Chooses the extension by content, so that a mutated input still goes to the loader its
        // seed was made for; without either mark it is taken for a capture.
        const auto name = input.rfind("RIFF", 0) == 0 ? "Cab.wav" : input.find("\"layers\"") != std::string::npos ? "Model.json" : "Crunch.nam";
        const auto imported = galdris::t3k::storeDownload(library, download, name, "Downloads", staging);
        if (!imported.ok)
            expect(!imported.error.empty(), "a refused download without its sentence");
        FuzzOutcome outcome {!imported.ok, {}};
        // The staging copy is gone either way; the library holds the import, its sidecar, index and lock.
        for (const auto& file : filesIn(folder))
            if (file.parent_path() == library.folder())
                outcome.kept.push_back(file);
        if (imported.ok)
            expect(fs::exists(library.folder() / imported.name), "an import that is not in the library");
        return outcome;
    };
    return reader;
}

// The fixture folder's replies and the pictures its records name.
FuzzReader fixtureTransport()
{
    FuzzReader reader;
    const auto recorded = fs::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "t3k";
    for (const char* name : {"tone_101.json", "models_101.json", "favorited.json", "search_aidax.json"})
        reader.seeds.push_back(fileText(recorded / name));
    reader.read = [](const std::string& input, const fs::path& root) {
        const auto fixture = root / "fixture";
        fs::create_directories(fixture / "img");
        // The same bytes serve as tone, model page, trending list and user, so each kind of reply
        // also meets records of another kind.
        for (const char* name : {"tone_101.json", "models_101.json", "trending.json", "user.json"})
            writeBytes(fixture / name, input);
        // One real file, so that a record naming this picture has something to point to.
        writeBytes(fixture / "img" / "101.jpg", "x");
        galdris::t3k::FixtureTransport transport(juceFile(fixture));
        int answered = 0;
        for (const char* address : {"https://x/api/v1/tones/101", "https://x/api/v1/models?tone_id=101&page=1",
                                    "https://x/api/v1/tones/trending?page=1", "https://x/api/v1/user"})
        {
            t3k::ui::HttpRequest request;
            request.url = juce::URL(address);
            transport.send(request, [&answered](t3k::ui::HttpResponse response) {
                answered += 1;
                (void) tovrel::parseJson(response.body);
            });
        }
        // The count is taken straight after the loop, so the fixture has to call back inside send,
        // and once per request.
        expect(answered == 4, "a fixture request went unanswered");
        const auto pictures = galdris::t3k::indexFixturePictures(juceFile(fixture));
        // The names come from the damaged records, so one that climbs out of the folder has to be
        // dropped.
        for (const auto& [address, file] : pictures)
            expect(file.isAChildOf(juceFile(fixture / "img")), "a picture outside the fixture: " + file.getFullPathName().toStdString());
        return FuzzOutcome {pictures.empty(), filesIn(root)};
    };
    return reader;
}

// The session's catalogue requests over the fixture transport: tone lists, one tone, and the
// pages of a tone's models.
FuzzReader sessionCatalogue()
{
    FuzzReader reader;
    const auto recorded = fs::path(QUORVANE_SOURCE_DIR) / "tests" / "fixtures" / "t3k";
    for (const char* name : {"models_101.json", "tone_101.json", "favorited.json"})
        reader.seeds.push_back(fileText(recorded / name));
    // A shared slot that starts out null: the session is opened inside the first read, and copies
    // of the read function then find the same one.
    auto session = std::make_shared<std::shared_ptr<galdris::t3k::Session>>();
    // The per-user key the fixture's tokens are sealed with is made now, not inside a read.
    (void) platform::protectForUser("key");
    reader.read = [session](const std::string& input, const fs::path& root) {
        const auto fixture = root / "fixture";
        fs::create_directories(fixture);
        // Rewritten for each input, while the session opened on the first one stays.
        for (const char* name : {"tone_101.json", "models_101.json", "trending.json", "user.json"})
            writeBytes(fixture / name, input);
        if (*session == nullptr)
        {
            // Opened once, on the first input: the fixture mode keeps its store in memory.
            setenv("TOVREL_GALDRIS_T3K_FIXTURE", fixture.c_str(), 1);
            *session = galdris::t3k::Session::shared();
            (*session)->open(juceFile(root / "settings"));
            // Checked before a request is made, so that the row does not go on with a session that
            // has no fixture.
            expect((*session)->isFixture(), "the session did not open its fixture");
        }
        auto& s = **session;
        int replies = 0;
        bool listed = false, modelsOk = false;
        std::size_t models = 0;
        // Three requests are under way at once; each counts its own answer, and the list decides
        // whether the input was taken.
        s.listTones("/api/v1/tones/search?page=1&sort=trending", [&](bool ok, const juce::var& value, const juce::String&) {
            ++replies;
            listed = ok && value.isObject();
            if (const auto* data = value.getProperty("data", {}).getArray())
                for (const auto& element : *data)
                    (void) t3k::ui::readTone(element);
        });
        s.getTone(101, [&](bool, const juce::var& value, const juce::String&) {
            ++replies;
            (void) t3k::ui::readTone(value);
        });
        s.modelsPage(101, false, 1, nullptr, [&](bool ok, const std::vector<t3k::ui::Model>& found, const juce::String&) {
            ++replies;
            modelsOk = ok;
            models = found.size();
        });
        // The callbacks write to locals of this read, so the message loop runs until all three
        // have answered. A second answer to one request would take the count past 3 and show up
        // here or not be waited for.
        expect(quorvane_test::pumpUntil([&] { return replies == 3; }, 5000), "a catalogue request went unanswered");
        // A coarse ceiling that grows with the page limit; it catches paging that does not stop,
        // not an exact count.
        expect(models <= static_cast<std::size_t>(galdris::t3k::Session::maxModelPages) * 100000, "models without bound");
        std::vector<fs::path> kept;
        // Lists only what lies directly in the fixture folder, so a file the session writes
        // elsewhere under root stands out.
        for (const auto& file : filesIn(root))
            if (file.parent_path() == fixture)
                kept.push_back(file);
        (void) modelsOk;
        return FuzzOutcome {!listed, kept};
    };
    return reader;
}

// Built on first use, since the suite below asks for its size during static initialisation. A
// row's position is also its test index and part of its random seed, so a row added anywhere but
// at the end changes the runs of those after it.
const std::vector<FuzzRow>& rows()
{
    static const std::vector<FuzzRow> table = {
        {"board_state", boardState},
        {"pedal_state", pedalState},
        {"nam_file", namFile},
        {"aida_file", aidaFile},
        {"cabinet_wav", cabinetWav},
        {"library_index", libraryIndex},
        {"sidecar", sidecar},
        {"source_record", sourceRecord},
        {"capture_pack", capturePack},
        {"presets_file", presetsFile},
        {"versions_document", versions},
        {"update_cache", updateCache},
        {"stored_tokens", storedTokens},
        {"session_settings", sessionSettings},
        {"token_reply", tokenReply},
        {"catalogue_reply", catalogueReply},
        {"loopback_redirect", loopbackRedirect},
        {"pictures", pictures},
        {"download_name", downloadName},
        {"store_download", storeDownload},
        {"fixture_transport", fixtureTransport},
        {"session_catalogue", sessionCatalogue},
    };
    return table;
}

// The parameter is an index into rows(), not the row itself.
class ReaderFuzz : public testing::TestWithParam<std::size_t>
{
};

TEST_P(ReaderFuzz, DamagedInputIsRefusedCleanly)
{
    const auto& row = rows()[GetParam()];
    // The seed is a fixed base plus the row's index, so aida_file at index 3 runs with base + 3
    // each time and a failure can be repeated.
    quorvane_test::runFuzzRow(row, quorvane_test::fuzzIterations(kDefaultIterations), 20261227u + static_cast<unsigned>(GetParam()));
}

// The row names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ReaderFuzz, testing::Range<std::size_t>(0, rows().size()),
                         [](const testing::TestParamInfo<std::size_t>& row) { return rows()[row.param].name; });
} // namespace
