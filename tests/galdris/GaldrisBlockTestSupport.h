#pragma once

#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace galdris_test
{
// A model that copies its input (times a gain) and states a latency; "IR" makes it a cabinet.
class LatencyModel : public galdris::Model
{
public:
    LatencyModel(int latencyIn, const char* format, float gainIn = 1.0f) : latency(latencyIn), gain(gainIn)
    {
        modelInfo.format = format;
    }
    void prepare(double, int) override {}
    void process(const float* in, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * gain;
    }
    std::int32_t latencySamples() const override { return latency; }
    const galdris::ModelInfo& info() const override { return modelInfo; }
    bool renderOffline(const float*, float*, int) override { return false; }
    void setLoudness(double) override {}

private:
    int latency;
    float gain;
    galdris::ModelInfo modelInfo;
};

inline std::unique_ptr<galdris::Model> ampModel(int latency = 0, float gain = 1.0f)
{
    return std::make_unique<LatencyModel>(latency, "NAM", gain);
}
inline std::unique_ptr<galdris::Model> cabinetModel(int latency = 0)
{
    return std::make_unique<LatencyModel>(latency, "IR");
}

// Sets a parameter of the processor to a plain value ("gate" 0 is "Off").
inline void setPlain(galdris::GaldrisProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A processor in its own temporary library folders; hostLatency 1 stands for a plug-in host.
struct BlockRig
{
    explicit BlockRig(int hostLatency = 0) : processor(std::make_unique<galdris::GaldrisProcessor>())
    {
        processor->hostLatency = hostLatency;
        setPlain(*processor, "gate", 0.0f); // the gate would shape the quiet test signals
    }

    void prepare(double rate, int block, int channels = 2)
    {
        processor->setPlayConfigDetails(channels, channels, rate, block);
        processor->prepareToPlay(rate, block);
    }

    // One block in place on a buffer of the given channels.
    void process(std::vector<float>& left, std::vector<float>* right, bool bypassed = false)
    {
        const int n = static_cast<int>(left.size());
        float* channels[] = { left.data(), right != nullptr ? right->data() : nullptr };
        juce::AudioBuffer<float> buffer(channels, right != nullptr ? 2 : 1, n);
        if (bypassed)
            processor->processBlockBypassed(buffer, midi);
        else
            processor->processBlock(buffer, midi);
    }

    TemporaryGaldrisFolders folders;
    std::unique_ptr<galdris::GaldrisProcessor> processor;
    juce::MidiBuffer midi;
};
} // namespace galdris_test
