#pragma once

#include <algorithm>
#include <cmath>

namespace galdris
{
// A level knob's 0..1 as a gain: -12 dB to +12 dB, linear in dB; outside values are clamped.
inline float levelFromKnob(float v) { return std::pow(10.0f, (24.0f * std::clamp(v, 0.0f, 1.0f) - 12.0f) / 20.0f); }

// Samples from a time or count, rounded half away from zero.
inline int nearest(double x) { return static_cast<int>(std::lround(x)); }

inline bool finite(float v) { return std::isfinite(v); }
} // namespace galdris
