#pragma once

#include "engines/EngineAdapter.h"

#include <cstdint>

// The scratch a pedal slot works in, sized by the board's preparation.
struct EngineScratch
{
    float* feedL = nullptr; // the faded engine input
    float* feedR = nullptr;
    float* outL = nullptr; // what the engine writes
    float* outR = nullptr;
    const float* silence = nullptr; // zeros, the input of draining pedals
    int silenceLength = 0;
};

// Engage/bypass fade and drain state of one pedal slot. Audio thread only.
struct EngineFade
{
    float position = 0.0f; // 0 bypassed, 1 fully engaged
    float step = 1.0f / 480.0f;
    std::int64_t silentCount = 0;
    std::int64_t silentLimit = 96000;
    std::int64_t totalCount = 0;
    std::int64_t totalLimit = 960000;
    bool initialised = false;
    bool drained = false;

    // An in-chain pedal for one block, in place on left and right (which may be one channel).
    void process(bool on, float* left, float* right, int n, const EngineScratch& scratch,
                 quorvane_engines::EngineAdapter& adapter) noexcept;

    // Runs the engine on silence, unheard, until its tail has died away (or 20 s passed).
    void drain(int n, const EngineScratch& scratch, quorvane_engines::EngineAdapter& adapter) noexcept;
};

// Silences the whole block and resets the engine on a non-finite sample; clamps to +-3.98.
// right may be null.
void sanitizeEngineOutput(float* left, float* right, int n, quorvane_engines::EngineAdapter& adapter) noexcept;
