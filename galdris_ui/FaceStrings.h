#pragma once

#include <array>

// The text the amp-capture pedal's face shows (its non-ASCII texts are in board_ui/Glyphs.h).
namespace galdris_ui::strings
{
inline constexpr std::array<const char*, 3> gateChoices { "OFF", "SOFT", "TIGHT" };

// Slot plates.
inline constexpr const char* noCabinet = "no cabinet";
inline constexpr const char* noCapture = "no capture loaded";
inline constexpr const char* cabinetHint = "CABINET";
inline constexpr const char* captureHint = "CAPTURE";
inline constexpr const char* clickToChoose = "CLICK TO CHOOSE";
inline constexpr const char* clickToReplace = "CLICK TO REPLACE";
inline constexpr const char* cabinetOff = "CAB OFF";
inline constexpr const char* ampOff = "AMP OFF";
inline constexpr const char* creatorPrefix = "by ";

// The face's one-line latency status.
inline constexpr const char* noCaptureStatus = "NO CAPTURE";
inline constexpr const char* zeroLatency = "ZERO LATENCY";
inline constexpr const char* oneSampleLatency = " SAMPLE LATENCY";
inline constexpr const char* samplesLatency = " SAMPLES LATENCY";
inline constexpr const char* resampledSuffix = "  .  RESAMPLED";
} // namespace galdris_ui::strings
