#pragma once

// Makeup-gain grids: square tables of decibel trims stored row by row, and stacks of such
// slices indexed by a pedal's first knob.
namespace quorvane
{
// Bilinear lookup in a 9 x 9 (or 17 x 17) grid: v (0..1) selects the row, u (0..1) the
// column; values outside 0..1 act as 0 or 1.
float lookupGrid9(const float* grid, float u, float v) noexcept;
float lookupGrid17(const float* grid, float u, float v) noexcept;

// Decibels from a stack of sliceCount (at least 2) consecutive square slices of side 9 (or 17):
// c1 picks the position between slices, u and v the place within each slice.
float lookupSliceStack9(const float* slices, int sliceCount, float c1, float u, float v) noexcept;
float lookupSliceStack17(const float* slices, int sliceCount, float c1, float u, float v) noexcept;

// Linear gain of a trim in decibels: 10^(dB / 20).
float makeupGainFromDb(float dB) noexcept;
} // namespace quorvane
