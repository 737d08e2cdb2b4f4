#pragma once

#include <vector>

namespace galdris
{
// One second at 48 kHz of fixed pink noise (equal energy per octave from about 9 Hz up, so
// with strong content below 50 Hz) at an RMS of 0.1785 (-15 dBFS), held as 24-bit values:
// every loudness measurement renders a model's response to exactly this signal.
const std::vector<float>& loudnessTestSignal();

inline constexpr int loudnessSignalLength = 48000;
inline constexpr double loudnessSignalRms = 0.1785;
} // namespace galdris
