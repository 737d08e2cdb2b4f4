#pragma once

#include "galdris/models/Model.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace galdris_test
{
// What a probe model went through; it outlives the model.
struct ProbeRecord
{
    std::atomic<int> processCalls { 0 };
    std::atomic<int> prepareCalls { 0 };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlock { 0 };
    // Set (after `destroyer`) by the destructor.
    std::atomic<bool> destroyed { false };
    std::thread::id destroyer;
    // process called on a model already destroyed.
    std::atomic<int> usedAfterDestroy { 0 };
    const galdris::Model* address = nullptr;

    bool destroyedOn(std::thread::id thread) const { return destroyed.load() && destroyer == thread; }
};

struct ProbeSettings
{
    float gain = 1.0f;
    int delay = 0;               // whole samples, also reported as the model's latency
    float dc = 0.0f;             // added to every output sample
    bool statesLoudness = false; // the information record states loudnessDb
    double loudnessDb = 0.0;
    std::int64_t nanAfter = -1;  // from this many samples on the output is NaN; -1 never
    const char* format = "NAM";
};

// A test double of a model: out = in delayed x gain + dc, with a stated loudness and a fault
// on request; it records its calls and the thread that destroys it.
class ProbeModel : public galdris::Model
{
public:
    explicit ProbeModel(ProbeSettings s = {}, std::shared_ptr<ProbeRecord> r = std::make_shared<ProbeRecord>())
        : settings(s), record(std::move(r)), ring(static_cast<size_t>(s.delay > 0 ? s.delay : 0), 0.0f)
    {
        modelInfo.format = s.format;
        modelInfo.hasLoudness = s.statesLoudness;
        modelInfo.loudnessDb = s.loudnessDb;
        record->address = this;
    }
    ~ProbeModel() override
    {
        record->destroyer = std::this_thread::get_id();
        record->destroyed.store(true);
    }

    void prepare(double rate, int block) override
    {
        modelInfo.hostSampleRate = rate;
        record->preparedRate.store(rate);
        record->preparedBlock.store(block);
        record->prepareCalls.fetch_add(1);
    }
    void process(const float* in, float* out, int n) override
    {
        if (record->destroyed.load())
            record->usedAfterDestroy.fetch_add(1);
        record->processCalls.fetch_add(1);
        for (int i = 0; i < n; ++i)
        {
            float x = in[i];
            if (! ring.empty())
            {
                std::swap(x, ring[ringPos]);
                ringPos = (ringPos + 1) % ring.size();
            }
            out[i] = settings.nanAfter >= 0 && samples >= settings.nanAfter
                       ? std::numeric_limits<float>::quiet_NaN()
                       : x * settings.gain + settings.dc;
            ++samples;
        }
    }
    std::int32_t latencySamples() const override { return settings.delay; }
    const galdris::ModelInfo& info() const override { return modelInfo; }
    bool renderOffline(const float*, float*, int) override { return false; }
    void setLoudness(double loudnessDb) override
    {
        modelInfo.hasLoudness = true;
        modelInfo.loudnessDb = loudnessDb;
    }

    const std::shared_ptr<ProbeRecord>& probe() const { return record; }

private:
    ProbeSettings settings;
    std::shared_ptr<ProbeRecord> record;
    galdris::ModelInfo modelInfo;
    std::vector<float> ring;
    size_t ringPos = 0;
    std::int64_t samples = 0;
};

// A probe model whose record lands in *record.
inline std::unique_ptr<galdris::Model> probeModel(ProbeSettings s, std::shared_ptr<ProbeRecord>* record = nullptr)
{
    auto model = std::make_unique<ProbeModel>(s);
    if (record != nullptr)
        *record = model->probe();
    return model;
}

inline std::unique_ptr<galdris::Model> gainModel(float gain, std::shared_ptr<ProbeRecord>* record = nullptr)
{
    ProbeSettings s;
    s.gain = gain;
    return probeModel(s, record);
}
} // namespace galdris_test
