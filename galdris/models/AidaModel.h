#pragma once

#include "galdris/models/LoadResult.h"
#include "galdris/models/Model.h"
#include "galdris/models/RateBridge.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace neural
{
class AidaNetwork;
}

namespace galdris
{
// What the dispatcher learnt of an AIDA-X file for its loader.
struct AidaHeader
{
    juce::String name;         // the file name
    juce::String embeddedName; // metadata "name"; empty when none
    double sampleRate = -1.0;  // metadata "samplerate"; -1 when none
};

// Builds an AIDA-X model from its file. Never throws.
LoadResult loadAidaFile(const std::filesystem::path& file, const AidaHeader& header);

namespace detail
{
// loadAidaFile of a file already read into text (the dispatcher has it in hand).
LoadResult loadAidaText(const std::string& text, const AidaHeader& header);

// An AIDA-X layer network, run one value per sample at its own rate (behind a StreamResampler
// when the file names a rate other than the host's). Only loadAidaFile makes one; tests build
// their own networks.
class AidaModel final : public Model
{
public:
    AidaModel(std::unique_ptr<neural::AidaNetwork> network, ModelInfo info);
    ~AidaModel() override;

    void prepare(double sampleRate, int maxBlock) override;
    void process(const float* in, float* out, int n) noexcept override;
    std::int32_t latencySamples() const override { return bridge.latencySamples(); }
    const ModelInfo& info() const override { return record; }
    bool renderOffline(const float* in, float* out, int n) override;
    void setLoudness(double loudnessDb) override;

    float getSilenceOffset() const noexcept { return bridge.silenceOffset(); }

private:
    // out[i] = forward(in[i]) - silenceOffset; a block that is not finite becomes silence and
    // clears the network, so one bad block does not poison every later one.
    void runSamples(const float* in, float* out, int n) noexcept;

    std::unique_ptr<neural::AidaNetwork> network;
    ModelInfo record;
    RateBridge bridge{RateBridge::Latency::design};
};
} // namespace detail
} // namespace galdris
