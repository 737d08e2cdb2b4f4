#pragma once

#include <array>
#include <cstdint>

// One row of the tuner's tuning table: MIDI notes from the lowest string up.
struct TuningPreset
{
    const char* id;
    const char* name; // UTF-8
    std::array<std::int32_t, 7> notes; // entries past stringCount are 0
    std::int32_t stringCount;
    bool sevenString;
    std::int32_t group; // 0 standard, 1 drop, 2 open, 3 seven-string
    bool flag;
    const char* hint; // a second name, or null
};

inline constexpr int kNumTunings = 25;
extern const std::array<TuningPreset, kNumTunings> kTunings;

// The board's three tuning choices, by id.
inline constexpr std::array<const char*, 3> kTuningChoices { "std", "down1", "dropD" };

// The table row of the board's choice 0..2, or -1.
int findTuningRow(int choice);
