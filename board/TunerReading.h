#pragma once

#include <cstdint>

// One published result of the tuner's pitch detector, as the tuner sheet shows it.
// Default-constructed it is the empty reading: no pitch, no note.
struct TunerReading
{
    bool hasPitch = false;
    float frequency = 0.0f;        // Hz of the smoothed note
    float note = 0.0f;             // fractional MIDI note relative to the reference pitch
    std::int32_t nearestNote = -1;
    float centsFromNearest = 0.0f;
    std::int32_t targetNote = -1;  // matched string, or the nearest note without strings
    std::int32_t stringNumber = 0; // 1 for the highest string; 0 for none
    float centsFromTarget = 0.0f;
    float clarity = 0.0f;          // of the latest period search, also when it was rejected
    bool inTune = false;
    std::int32_t inTuneCount = 0;
    std::uint64_t analysisCount = 0;
};
