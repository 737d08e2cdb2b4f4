#pragma once

#include "galdris/models/Model.h"

#include <algorithm>
#include <memory>

namespace galdris_test
{
// A model that plays its input unchanged, or through a fixed gain and a one-pole low-pass
// when it should carry state from block to block.
class TestModel : public galdris::Model
{
public:
    explicit TestModel(float gainIn = 1.0f, float smoothing = 0.0f, const char* format = "NAM")
        : gain(gainIn), pole(smoothing)
    {
        modelInfo.format = format;
    }

    void prepare(double rate, int) override { modelInfo.hostSampleRate = rate; }
    void process(const float* in, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            memory = in[i] * gain * (1.0f - pole) + memory * pole;
            out[i] = memory;
        }
    }
    std::int32_t latencySamples() const override { return 0; }
    const galdris::ModelInfo& info() const override { return modelInfo; }
    bool renderOffline(const float*, float*, int) override { return false; }
    void setLoudness(double loudnessDb) override
    {
        modelInfo.hasLoudness = true;
        modelInfo.loudnessDb = loudnessDb;
    }

private:
    galdris::ModelInfo modelInfo;
    float gain = 1.0f;
    float pole = 0.0f;
    float memory = 0.0f;
};

// Publishes a model in a group the way the message thread does, before audio runs.
inline void publish(galdris::ModelGroup& group, std::unique_ptr<galdris::Model> model)
{
    delete group.current.exchange(model.release());
}
} // namespace galdris_test
