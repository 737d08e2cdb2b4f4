/*
 * Turns AIDA-X JSON into a model and runs it sample by sample. loadAidaFile reads the file and
 * loadAidaText checks the rate, parses the text and wraps buildAida in a closure for ModelSource;
 * buildAida makes the network and hands it to an AidaModel. For playback, prepare must come first:
 * it sets up the bridge and measures the output at silence, which runSamples then subtracts when
 * process calls it through the bridge. Playback and renderOffline advance the same network state,
 * so they must not overlap.
 */
#include "galdris/models/AidaModel.h"

#include "galdris/models/LoadFile.h"
#include "galdris/models/LoadJson.h"
#include "galdris/models/ModelLoader.h"

#include "neural/aida/AidaNetwork.h"
#include "neural/aida/AidaParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace galdris
{
namespace detail
{
AidaModel::AidaModel(std::unique_ptr<neural::AidaNetwork> n, ModelInfo info)
    : network(std::move(n)), record(std::move(info))
{
}

// Defined here because the header only declares AidaNetwork, and unique_ptr needs the complete
// type to delete it.
AidaModel::~AidaModel() = default;

void AidaModel::prepare(double sampleRate, int maxBlock)
{
    const double modelRate = record.trainedSampleRate;
    bridge.prepare(record, modelRate, sampleRate, maxBlock);
    network->reset();

    // Settle on silence for up to a second of model-rate steps, checking every 256 samples;
    // the settled output is taken off every sample so that silence in is silence out.
    const double steps = modelRate > 0.0 ? std::trunc(modelRate) : 48000.0;
    if (steps < 1.0)
        return;
    // The cap bounds the loop when a file names an enormous rate.
    const auto count = static_cast<std::int64_t>(std::min(steps, 1.0e7));
    float previous = 0.0f;
    float y = 0.0f;
    for (std::int64_t i = 1; i <= count; ++i)
    {
        y = network->forward(0.0f);
        if (i % 256 == 0)
        {
            // Compared with the value 256 steps earlier. A NaN never passes this test, so such a
            // network runs through all the steps.
            if (std::abs(static_cast<double>(y) - previous) < 1e-9)
                break;
            previous = y;
        }
    }
    // After a finite result the network is not reset: it keeps its settled state, the one the
    // offset was measured in.
    bridge.setSilenceOffset(std::isfinite(y) ? y : 0.0f);
    if (!std::isfinite(y))
        network->reset();
}

void AidaModel::runSamples(const float* in, float* out, int n) noexcept
{
    const float silenceOffset = bridge.silenceOffset();
    bool finite = true;
    // Each input is read before the output at the same index is written, so in and out may be the
    // same buffer.
    for (int i = 0; i < n; ++i)
    {
        out[i] = network->forward(in[i]) - silenceOffset;
        finite = finite && std::isfinite(out[i]);
    }
    // Tested after the loop, so good samples ahead of the bad one are silenced too.
    if (!finite)
    {
        std::fill(out, out + n, 0.0f);
        network->reset();
    }
}

void AidaModel::process(const float* in, float* out, int n) noexcept
{
    bridge.process(in, out, n, [this](const float* x, float* y, int count) { runSamples(x, y, count); });
}

// Feeds the network directly: no rate conversion and no silence offset, so the input counts as
// being at the model's own rate. The resets keep earlier audio out of the render and the render
// out of later audio, but they also discard the state that prepare settled.
bool AidaModel::renderOffline(const float* in, float* out, int n)
{
    network->reset();
    for (int i = 0; i < n; ++i)
        out[i] = network->forward(in[i]);
    network->reset();
    return true;
}

void AidaModel::setLoudness(double loudnessDb) { RateBridge::setLoudness(record, loudnessDb); }
} // namespace detail

LoadResult loadAidaFile(const std::filesystem::path& file, const AidaHeader& header)
{
    try
    {
        const auto contents = detail::readRegularFile(file);
        // A file that is too large does exist, so it is reported as damaged; the other read
        // failures count as missing.
        if (contents.outcome == detail::FileBytes::tooLarge)
            return LoadResult::failure(LoadResult::damaged, loadMessage::notJson, contents.error);
        if (contents.outcome != detail::FileBytes::read)
            return LoadResult::failure(LoadResult::missing, loadMessage::cannotOpen, contents.error);
        return detail::loadAidaText(contents.bytes, header);
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable,
                                   juce::String::fromUTF8(error.what()));
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable, "unknown error");
    }
}

namespace
{
// The network and record of a parsed AIDA-X document.
LoadResult buildAida(const nlohmann::json& document, const AidaHeader& header)
{
    // Catches for itself because it runs inside the closure given to ModelSource, which can
    // outlive the try block of loadAidaText.
    try
    {
        auto network = neural::parseAidaNetwork(document);
        // A null network is reported as an unknown layer, apart from the exceptions below.
        if (network == nullptr)
            return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnknownLayer);

        ModelInfo record;
        record.name = header.name;
        record.format = "AIDA-X";
        record.embeddedName = header.embeddedName;
        record.trainedSampleRate = header.sampleRate;
        return LoadResult::success(std::make_unique<detail::AidaModel>(std::move(network), std::move(record)));
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable,
                                   juce::String::fromUTF8(error.what()));
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable, "unknown error");
    }
}
} // namespace

LoadResult detail::loadAidaText(const std::string& text, const AidaHeader& header)
{
    try
    {
        const double rate = header.sampleRate;
        // Refused before the costly parse. The -1 of a file without a rate passes.
        if (rate > 0.0 && !detail::isPlayableRate(rate))
            return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable,
                                       detail::unplayableRateDetail(rate));

        // The closure shares the parsed document and copies the header, so it depends on neither
        // the text nor the caller's reference. The document is const, so each build starts from
        // the same content.
        const auto document = std::make_shared<const nlohmann::json>(detail::parseJsonPrefix(text));
        return ModelSource::make(std::make_shared<const ModelSource>(
            [document, header] { return buildAida(*document, header); }));
    }
    catch (const std::exception& error)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable,
                                   juce::String::fromUTF8(error.what()));
    }
    catch (...)
    {
        return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable, "unknown error");
    }
}
} // namespace galdris
