#pragma once

#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/TestModels.h"

#include <memory>
#include <vector>

namespace galdris_test
{
// One block of the amp-capture engine the way the board's audio thread runs it: under the
// processor's callback lock.
inline void audioBlock(galdris::GaldrisProcessor& p, std::vector<float>& left, std::vector<float>& right)
{
    const juce::ScopedLock lock(p.getCallbackLock());
    p.engine.applyParams();
    p.engine.process(left.data(), right.data(), left.data(), right.data(), static_cast<int>(left.size()));
}

// Prepares the engine as the processor's preparation does.
inline void prepareEngine(galdris::GaldrisProcessor& p, double rate, int block)
{
    const juce::ScopedLock lock(p.getCallbackLock());
    p.engine.prepare({ rate, block });
}

// A probe model prepared for the engine, its record kept in *records.
inline std::unique_ptr<galdris::Model> preparedProbe(const galdris::GaldrisProcessor& p, ProbeSettings s,
                                                     std::vector<std::shared_ptr<ProbeRecord>>& records)
{
    std::shared_ptr<ProbeRecord> record;
    auto model = probeModel(s, &record);
    model->prepare(p.engine.getSampleRate(), p.engine.getMaxBlock());
    records.push_back(record);
    return model;
}
} // namespace galdris_test
