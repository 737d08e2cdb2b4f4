#pragma once

#include <vector>

// Vector kernels of the AIDA-X layer runtime. Every length handed to them is a multiple of
// kAidaLanes (layers pad their buffers with zeros), so the kernels never run a scalar tail.
// An AVX2+FMA build of each kernel is chosen at run time where the processor has it.
namespace neural
{
constexpr int kAidaLanes = 8;

constexpr int aidaPadded(int n) noexcept { return (n + kAidaLanes - 1) / kAidaLanes * kAidaLanes; }

namespace aida
{
// acc[c] += sum over r < rows of x[r] * matrix[r * cols + c], for every c < cols.
void accumulateRows(const float* matrix, int rows, int cols, const float* x, float* acc) noexcept;

void sigmoidInPlace(float* values, int count) noexcept;
void tanhInPlace(float* values, int count) noexcept;

// gates holds the raw pre-activations [i | f | c | o], each block `width` long.
void lstmUpdate(const float* gates, float* cell, float* hidden, int width) noexcept;

// Reset-after GRU: inputGates = Wx + b_in and hiddenGates = Uh + b_rec, each [z | r | h].
void gruUpdate(const float* inputGates, const float* hiddenGates, float* hidden, int width) noexcept;

// Copies a [rows][gateCount·units] matrix into rows of gateCount blocks of aidaPadded(units)
// columns each, zeros in the padding: the layout the recurrent layers hand to the kernels.
std::vector<float> padGateColumns(const std::vector<float>& matrix, int rows, int gateCount, int units);

// Which build runs: "avx2+fma" or "baseline" (benchmarks report it).
const char* kernelFlavour() noexcept;
} // namespace aida
} // namespace neural
