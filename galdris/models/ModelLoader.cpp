/*
 * Turns a model file into a playable Model, picking the loader by extension and, for JSON, by the
 * root's keys. The NAM and cabinet loaders parse the file once and wrap the build in a closure
 * that the model keeps as its source, so copies are built from memory. A capture without a
 * loudness then gets one from the cache or by rendering a test signal through a private copy.
 * Errors come back as a status and a sentence, while a failed measurement leaves the model loaded.
 */
#include "galdris/models/ModelLoader.h"

#include "galdris/models/GaldrisNam.h"
#include "galdris/models/LoadFile.h"
#include "galdris/models/LoadJson.h"
#include "galdris/models/LoudnessCache.h"
#include "galdris/models/LoudnessSignal.h"

#include "neural/dsp/ImpulseResponse.h"
#include "neural/dsp/WavFile.h"
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamDocument.h"
#include "neural/nam/NamErrors.h"
#include "neural/nam/NamLstm.h"
#include "platform/text/Utf8Text.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace galdris
{
namespace
{
namespace fs = std::filesystem;
using json = nlohmann::json;

std::atomic<std::int64_t> measurementCount{0};

// Names and texts inside model files are outside bytes.
juce::String utf8(const std::string& text) { return platform::textFromUtf8(text); }

juce::String fileName(const fs::path& file)
{
    const auto name = file.filename().u8string();
    return platform::textFromUtf8(reinterpret_cast<const char*>(name.data()), name.size());
}

std::string lowerAscii(std::string text)
{
    // Changes ASCII letters only, so the result does not depend on the locale and the bytes of
    // UTF-8 characters pass unchanged.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A metadata text, empty for the placeholders that capture tools write for "no value".
juce::String metadataText(const json& metadata, const char* key)
{
    const auto entry = metadata.find(key);
    if (entry == metadata.end() || !entry->is_string())
        return {};
    const auto& text = entry->get_ref<const std::string&>();
    const auto lower = lowerAscii(text);
    // Compared in lower case, so "None" and "NULL" are dropped too; other text is returned with
    // its own case.
    if (lower == "null" || lower == "t3k-null" || lower == "none")
        return {};
    return utf8(text);
}

void initialiseNamOnce()
{
    // The static's initialiser runs the setup once per process, also when several threads load at
    // the same time; if it throws, the next call tries again.
    static const bool initialised = (neural::initialiseNamArchitectures(), true);
    (void) initialised;
}


// Runs a step of a NAM load, telling its errors apart by their type.
template <typename Step>
LoadResult namGuard(Step step)
{
    // Handlers are tried top down, so the std::exception one has to stay below the specific ones:
    // placed first, it would take any of them that derives from it and report a damaged file as
    // unsupported.
    try
    {
        return step();
    }
    catch (const neural::NamValidationError& error)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::namInvalid, utf8(error.what()));
    }
    catch (const neural::NamWeightMismatch& error)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::namDamaged, utf8(error.what()));
    }
    catch (const neural::NamDamagedStream& error)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::namDamaged, utf8(error.what()));
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::namUnsupported, utf8(error.what()));
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::namUnsupported, "unknown error");
    }
}

// A loaded model's first build, which keeps its source for its copies.
LoadResult firstBuild(ModelSource::Build build) { return ModelSource::make(std::make_shared<const ModelSource>(std::move(build))); }

// A NAM capture from a parsed document.
LoadResult buildNam(const neural::NamDocument& document, const juce::String& name)
{
    const auto version = document.version();
    const auto architecture = document.architecture();
    const auto& config = document.config();
    const auto& metadata = document.metadata();
    const auto& weights = document.weights();

    const double rate = document.expectedSampleRate();
    // A rate of 0 or less means the file names none and passes; 44100 passes too, while 4000 ends
    // here before a network is built.
    if (rate > 0.0 && !detail::isPlayableRate(rate))
        return LoadResult::failure(LoadResult::unsupported, loadMessage::namUnsupported, detail::unplayableRateDetail(rate));

    // Checked before the build, so that a non-mono LSTM with the wrong count is damaged.
    if (architecture == "LSTM")
        neural::NamLstmShape::read(config).checkWeights(weights.size());

    auto network = neural::buildNamNetwork(version, architecture, config, metadata, weights, rate);
    if (network == nullptr)
        return LoadResult::failure(LoadResult::damaged, loadMessage::namNoNetwork);

    ModelInfo record;
    record.name = name;
    record.format = "NAM";
    record.trainedSampleRate = network->expectedSampleRate();
    // A loudness from the file makes finishLoad skip the measurement.
    if (const auto loudness = network->loudness())
    {
        record.hasLoudness = true;
        record.loudnessDb = *loudness;
    }
    if (metadata.is_object())
    {
        record.embeddedName = metadataText(metadata, "name");
        record.gearMake = metadataText(metadata, "gear_make");
        record.gearModel = metadataText(metadata, "gear_model");
        record.gearType = metadataText(metadata, "gear_type");
        record.toneType = metadataText(metadata, "tone_type");
    }
    return LoadResult::success(std::make_unique<GaldrisNam>(std::move(network), std::move(record), 1.0f));
}

// A NAM capture from the file's text (the dispatcher has it in hand already for ".json").
LoadResult loadNamText(const fs::path& file, std::string_view text)
{
    // Shared, so that the closure below keeps the parsed document alive for as long as a copy may
    // be built from it.
    std::shared_ptr<const neural::NamDocument> document;
    auto parsed = namGuard([&] {
        initialiseNamOnce();
        document = std::make_shared<const neural::NamDocument>(neural::parseNamDocument(text));
        // Stands for "parsed, nothing built yet": the guard has to return a LoadResult, so a
        // status of loaded without a model marks success. That is why status is tested below and
        // not ok(), which is false here.
        return LoadResult::failure(LoadResult::loaded, {});
    });
    if (parsed.status != LoadResult::loaded)
        return parsed;
    // Runs once now and again for each copy. The guard sits inside the closure, so an exception
    // from a later build also becomes a result.
    return firstBuild([document, name = fileName(file)] { return namGuard([&] { return buildNam(*document, name); }); });
}

AidaHeader aidaHeader(const fs::path& file, const json& metadata)
{
    AidaHeader header;
    header.name = fileName(file);
    if (!metadata.is_object())
        return header;
    if (const auto name = metadata.find("name"); name != metadata.end() && name->is_string())
        header.embeddedName = utf8(name->get_ref<const std::string&>());
    // The rate may be a number or a text such as "48000"; an unreadable text gives -1, and a value
    // of another type leaves the header's default.
    if (const auto rate = metadata.find("samplerate"); rate != metadata.end())
    {
        if (rate->is_number())
            header.sampleRate = rate->get<double>();
        else if (rate->is_string())
            header.sampleRate = detail::parseRateText(rate->get_ref<const std::string&>());
    }
    return header;
}

LoadResult loadJsonModel(const fs::path& file)
{
    const auto contents = detail::readRegularFile(file);
    // The file was there and opened, so too large counts as damaged rather than missing.
    if (contents.outcome == detail::FileBytes::tooLarge)
        return LoadResult::failure(LoadResult::damaged, loadMessage::notJson, contents.error);
    if (contents.outcome != detail::FileBytes::read)
        return LoadResult::failure(LoadResult::missing, loadMessage::cannotOpen, utf8(contents.error));

    detail::JsonOutline outline;
    try
    {
        outline = detail::outlineJsonPrefix(contents.bytes);
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::notJson, utf8(error.what()));
    }

    // Tested first, so a file with the keys of both kinds is taken as NAM. The text already read
    // is passed on, which saves a second read.
    if (outline.isObject && outline.has("architecture") && outline.has("weights"))
        return loadNamText(file, contents.bytes);
    if (!outline.isObject || !outline.has("in_shape") || !outline.has("layers"))
        return LoadResult::failure(LoadResult::wrongKind, loadMessage::notACapture);
    return detail::loadAidaText(contents.bytes, aidaHeader(file, outline.metadata));
}

// The measurement runs on a private copy: from the parsed file when the model keeps it.
double measureFresh(const Model& model, const fs::path& file)
{
    auto fresh = model.copy();
    if (fresh == nullptr)
    {
        // loadModelFile would not do here: its finishLoad would come back to this function for the
        // same uncached file, without end.
        auto loaded = loadByFileType(file);
        if (!loaded.ok())
            return std::numeric_limits<double>::quiet_NaN();
        fresh = std::move(loaded.model);
    }
    measurementCount.fetch_add(1, std::memory_order_relaxed);
    return measureLoudness(*fresh);
}
} // namespace

LoadResult loadModelFile(const fs::path& file)
{
    auto result = loadByFileType(file);
    finishLoad(result, file);
    return result;
}

LoadResult loadByFileType(const fs::path& file)
{
    try
    {
        std::error_code error;
        const auto status = fs::status(file, error);
        // Settles existence only. A folder or FIFO goes on to the extension test, and a loader
        // chosen there refuses it as not a regular file.
        if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::none
            || (error && status.type() == fs::file_type::unknown))
            return LoadResult::failure(LoadResult::missing, loadMessage::fileMissing);

        // Letter case does not matter, so "Amp.NAM" is a capture. A file named just ".nam" has an
        // empty extension and ends as an unknown kind.
        const auto extension = lowerAscii(file.extension().string());
        if (extension == ".nam")
            return loadNamFile(file);
        if (extension == ".wav")
            return loadCabinetWav(file);
        if (extension == ".aiff" || extension == ".aif")
            return LoadResult::failure(LoadResult::wrongKind, loadMessage::aiffCabinet);
        if (extension == ".aidax" || extension == ".json")
            return loadJsonModel(file);
        return LoadResult::failure(LoadResult::wrongKind, loadMessage::unknownKind);
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::missing, loadMessage::cannotOpen, utf8(error.what()));
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::missing, loadMessage::cannotOpen, "unknown error");
    }
}

// Adds a loudness to a loaded capture that has none. Nothing here changes the status, so a failed
// measurement never turns into a failed load.
void finishLoad(LoadResult& result, const fs::path& file)
{
    if (result.status != LoadResult::loaded || result.model == nullptr)
        return;
    const auto& info = result.model->info();
    if (info.hasLoudness || info.isCabinet())
        return;

    try
    {
        auto& cache = LoudnessCache::instance();
        // Taken before the measurement: should the file be rewritten meanwhile, the result is
        // filed under the old size and time, and the new version misses it.
        const auto key = LoudnessCache::keyFor(file);
        if (const auto cached = cache.find(key))
        {
            result.model->setLoudness(*cached);
            return;
        }

        // Measured on a private copy without the lock, so other loads go on meanwhile; a
        // result that is not finite is not kept, and the next load measures again.
        const double loudness = measureFresh(*result.model, file);
        if (std::isfinite(loudness))
        {
            // Set before the store, so the model keeps its loudness even if the insertion throws.
            result.model->setLoudness(loudness);
            cache.store(key, loudness);
        }
    }
    catch (...)
    {
        // The model plays without a loudness; level match leaves it at unity.
    }
}

// Reports a failed read as damaged, be it a folder or a file over the limit. Parse and build
// errors are sorted by namGuard; the handler here takes what is thrown outside it, such as a
// failed allocation.
LoadResult loadNamFile(const fs::path& file)
{
    try
    {
        const auto contents = detail::readRegularFile(file);
        if (contents.outcome != detail::FileBytes::read)
            return LoadResult::failure(LoadResult::damaged, loadMessage::namInvalid, utf8(contents.error));
        return loadNamText(file, contents.bytes);
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::namInvalid, "the file could not be read");
    }
}

LoadResult loadCabinetWav(const fs::path& file)
{
    // A cabinet from its read samples.
    const auto buildCabinet = [](const neural::WavData& wav, const juce::String& name) {
        try
        {
            auto network = neural::buildImpulseResponse(wav);
            if (network == nullptr)
                return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetNoNetwork);

            ModelInfo record;
            record.name = name;
            record.format = "IR";
            record.trainedSampleRate = network->expectedSampleRate();
            record.channels = network->numOutputChannels();

            // -18 dB at 48 kHz, scaled so that the level does not depend on the response's rate.
            const double rate = record.trainedSampleRate > 0.0 ? record.trainedSampleRate : 48000.0;
            // 10^-0.9 is about 0.126. A response sampled twice as densely sums to twice the level,
            // so 96000 Hz gets about 0.063 and 24000 Hz about 0.252.
            const auto gain = static_cast<float>(std::pow(10.0, -0.9) * 48000.0 / rate);
            return LoadResult::success(std::make_unique<GaldrisNam>(std::move(network), std::move(record), gain));
        }
        catch (const std::exception& error)
        {
            return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetUnreadable, utf8(error.what()));
        }
        catch (...)
        {
            return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetUnreadable, "unknown error");
        }
    };

    try
    {
        if (!detail::isRegularFile(file))
            return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetUnreadable, "not a regular file");

        // The header first: a recording is refused before its samples are read.
        const auto path = file.string();
        const auto header = neural::readWavInfo(path);
        // A header rate of 0 or less skips both this test and the length test.
        if (header.sampleRate > 0.0 && !detail::isPlayableRate(header.sampleRate))
            return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetUnreadable, detail::unplayableRateDetail(header.sampleRate));
        if (header.sampleRate > 0.0)
        {
            const double seconds = static_cast<double>(header.frames) / header.sampleRate;
            // Exactly two seconds passes, which is 96000 frames at 48 kHz. The message rounds to
            // the nearest second: 2.6 reads as 3, 2.4 as 2.
            if (seconds > 2.0)
                return LoadResult::failure(LoadResult::unsupported,
                                           loadMessage::wavTooLong(static_cast<std::int64_t>(std::trunc(seconds + 0.5))));
        }

        detail::noteModelFileRead();
        // Held by shared pointer, so the model's later copies are built from this one set of
        // samples.
        const auto wav = std::make_shared<const neural::WavData>(neural::readWav(path));
        return firstBuild([wav, name = fileName(file), buildCabinet] { return buildCabinet(*wav, name); });
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetUnreadable, utf8(error.what()));
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::damaged, loadMessage::cabinetUnreadable, "unknown error");
    }
}

// Plain RMS of the model's output in dB relative to 1.0, without frequency weighting. A network
// that passed the signal unchanged would give about -15 dB, from an RMS of 0.1785. The model has
// to be prepared again before it plays.
double measureLoudness(Model& model)
{
    const auto& in = loudnessTestSignal();
    std::vector<float> out(in.size(), 0.0f);
    // NaN fails the isfinite test in finishLoad, so it is neither set nor stored.
    if (!model.renderOffline(in.data(), out.data(), static_cast<int>(in.size())))
        return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (const float y : out)
        sum += static_cast<double>(y) * y;
    const double rms = std::sqrt(sum / static_cast<double>(out.size()));
    // Silence is floored at 1e-12, which gives a finite -240 dB that is cached like other values.
    // A NaN RMS passes through, as std::max returns its first argument when the comparison is
    // false.
    return 20.0 * std::log10(std::max(rms, 1e-12));
}

// Builds a model and lets it keep its source, so a copy can itself be copied. The build has to
// come first, since the move below empties the pointer.
LoadResult ModelSource::make(std::shared_ptr<const ModelSource> source)
{
    auto result = source->build();
    if (result.ok())
        result.model->keepSource(std::move(source));
    return result;
}

// Hands out a model built anew from the shared source. A loudness read from the file comes back
// with the build; only a measured one has to be carried over.
std::unique_ptr<Model> Model::copy() const
{
    if (source == nullptr)
        return nullptr;
    try
    {
        auto result = ModelSource::make(source);
        if (!result.ok())
            return nullptr;
        // The loudness this one measured, rather than a second measurement.
        if (info().loudnessMeasured)
            result.model->setLoudness(info().loudnessDb);
        // The move is needed: a member of a local is not moved implicitly, and a unique_ptr cannot
        // be copied.
        return std::move(result.model);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace detail
{
// Reads a leading number and ignores what follows, so " +48000 Hz" gives 48000. std::from_chars
// neither skips blanks nor takes a plus sign, so both are handled first. Empty text, "abc", "inf"
// and values too large for a double give -1; a negative number is returned as it is.
double parseRateText(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()
           && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'
               || text[start] == '\f' || text[start] == '\v'))
        ++start;
    if (start < text.size() && text[start] == '+')
    {
        ++start;
        // std::from_chars would accept the minus in "+-5", so a second sign is refused here.
        if (start < text.size() && (text[start] == '-' || text[start] == '+'))
            return -1.0;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return -1.0;
    (void) end;
    return value;
}

std::int64_t loudnessMeasurements() { return measurementCount.load(std::memory_order_relaxed); }

// Rates outside this span are not a capture's rate but a damaged or hostile file.
bool isPlayableRate(double rate) { return rate >= 8000.0 && rate <= 384000.0; }

// The limits are spelled out in the text and have to be changed together with isPlayableRate.
juce::String unplayableRateDetail(double rate)
{
    return "sample rate " + juce::String(rate) + " Hz is outside 8000-384000 Hz";
}
} // namespace detail
} // namespace galdris
