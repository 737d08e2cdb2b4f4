#pragma once

#include "galdris/dsp/KWeighting.h"
#include "galdris/models/Model.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace galdris
{
// One model slot of a chain (its amp or its cabinet) as the message thread and the audio
// thread share it. The message thread publishes into `current`; the audio thread publishes
// the pointers it still uses (`playing`, `incoming`, `reading`), so a replaced model is freed
// on the message thread only once none of them holds it.
struct ModelGroup
{
    ModelGroup() = default;
    ModelGroup(const ModelGroup&) = delete;
    ModelGroup& operator=(const ModelGroup&) = delete;

    ~ModelGroup()
    {
        delete current.exchange(nullptr);
        for (auto* model : replaced)
            delete model;
    }

    // Whether the audio thread may still touch the model through this group.
    bool inUse(const Model* model) const
    {
        return model == playing.load() || model == incoming.load() || model == reading.load();
    }

    // Shared with the audio thread. The group owns what `current` points to.
    std::atomic<Model*> current { nullptr };
    std::atomic<Model*> playing { nullptr };
    std::atomic<Model*> incoming { nullptr };
    std::atomic<Model*> reading { nullptr };

    // Message thread only: taken out of `current`, not freed yet (owning).
    std::vector<Model*> replaced;

    // Audio thread only.
    Model* active = nullptr;   // what the group plays
    Model* next = nullptr;     // what it fades to; null when no fade runs
    bool fading = false;
    int fadePos = 0;
    float activeGain = 1.0f;   // level-match gain of each model
    float nextGain = 1.0f;
    KWeighting oldWeighting;   // on the old model's output during the warm-up
    KWeighting newWeighting;   // on the new model's
    double oldPower = 0.0;     // warm-up loudness sums of the old and the new model
    double newPower = 0.0;
    int powerCount = 0;
    bool powerFresh = false;
};
} // namespace galdris
