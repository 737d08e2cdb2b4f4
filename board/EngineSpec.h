#pragma once

#include <array>
#include <cstdint>

// One row of the pedal table. The row index is the pedal kind everywhere (adapters, fades,
// pins, knob parameters) and the pedal's default chain position. Constant data, any thread.
struct EngineSpec
{
    const char* id;          // lower case; prefix of the pedal's parameter ids
    const char* displayName; // tile name, parameter names, position choices
    const char* kindLabel;
    std::array<const char*, 3> controlLabels;
    std::array<float, 3> defaults;
    std::array<std::uint32_t, 4> colours; // mid, darker, darkest, light (ARGB)
    const char* blurb;
    bool lightFace; // the pedal's picture is light, so the tile letters it in dark ink
};

inline constexpr int kNumEngines = 8;

// Kinds 0 and 1 run before the amp-capture pedal while it plays.
inline constexpr int kRavoltKind = 0;
inline constexpr int kDorneKind = 1;
inline constexpr int kSelmKind = 7;

extern const std::array<EngineSpec, kNumEngines> kEngineSpecs;
