#include "galdris/models/AidaModel.h"

#include "galdris/models/LoadFile.h"
#include "galdris/models/LoadJson.h"

#include "neural/AidaNetwork.h"
#include "neural/AidaParser.h"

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

AidaModel::~AidaModel() = default;

void AidaModel::prepare(double sampleRate, int maxBlock)
{
    hostBlock = std::max(maxBlock, 1);
    record.hostSampleRate = sampleRate;
    const double modelRate = record.trainedSampleRate;

    if (modelRate <= 0.0 || std::abs(modelRate - sampleRate) < 1.0)
    {
        record.resampling = false;
        resampler.reset();
        latency = 0;
    }
    else
    {
        record.resampling = true;
        resampler = std::make_unique<StreamResampler>(modelRate);
        resampler->prepare(sampleRate, hostBlock);
        latency = resampler->designLatency();
    }

    network->reset();

    // Settle on silence for up to a second of model-rate steps, checking every 256 samples;
    // the settled output is taken off every sample so that silence in is silence out.
    silenceOffset = 0.0f;
    const double steps = modelRate > 0.0 ? std::trunc(modelRate) : 48000.0;
    if (steps < 1.0)
        return;
    const auto count = static_cast<std::int64_t>(std::min(steps, 1.0e7));
    float previous = 0.0f;
    float y = 0.0f;
    for (std::int64_t i = 1; i <= count; ++i)
    {
        y = network->forward(0.0f);
        if (i % 256 == 0)
        {
            if (std::abs(static_cast<double>(y) - previous) < 1e-9)
                break;
            previous = y;
        }
    }
    silenceOffset = std::isfinite(y) ? y : 0.0f;
    if (!std::isfinite(y))
        network->reset();
}

void AidaModel::runSamples(const float* in, float* out, int n) noexcept
{
    bool finite = true;
    for (int i = 0; i < n; ++i)
    {
        out[i] = network->forward(in[i]) - silenceOffset;
        finite = finite && std::isfinite(out[i]);
    }
    if (!finite)
    {
        std::fill(out, out + n, 0.0f);
        network->reset();
    }
}

void AidaModel::process(const float* in, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    if (resampler == nullptr)
    {
        runSamples(in, out, n);
        return;
    }
    float* inputs[] = {const_cast<float*>(in)}; // the resampler only reads its input
    float* outputs[] = {out};
    resampler->process(inputs, outputs, n,
                       [this](float** chunkIn, float** chunkOut, int count) { runSamples(chunkIn[0], chunkOut[0], count); });
}

bool AidaModel::renderOffline(const float* in, float* out, int n)
{
    network->reset();
    for (int i = 0; i < n; ++i)
        out[i] = network->forward(in[i]);
    network->reset();
    return true;
}

void AidaModel::setLoudness(double loudnessDb)
{
    record.loudnessDb = loudnessDb;
    record.hasLoudness = true;
    record.loudnessMeasured = true;
}
} // namespace detail

LoadResult loadAidaFile(const std::filesystem::path& file, const AidaHeader& header)
{
    try
    {
        const auto contents = detail::readRegularFile(file);
        if (contents.outcome == detail::FileBytes::tooLarge)
            return LoadResult::failure(LoadResult::damaged, loadMessage::notJson, contents.error);
        if (contents.outcome != detail::FileBytes::read)
            return LoadResult::failure(LoadResult::missing, loadMessage::cannotOpen, contents.error);

        const double rate = header.sampleRate;
        if (rate > 0.0 && !(rate >= 8000.0 && rate <= 384000.0))
            return LoadResult::failure(LoadResult::unsupported, loadMessage::aidaUnbuildable,
                                       "sample rate " + juce::String(rate) + " Hz is outside 8000-384000 Hz");

        const auto document = detail::parseJsonPrefix(contents.bytes);
        auto network = neural::parseAidaNetwork(document);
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
} // namespace galdris
