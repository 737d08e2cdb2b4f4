#pragma once

#include "neural/aida/AidaBuffer.h"

#include <vector>

// Vector kernels of the AIDA-X layer runtime. Every length handed to them is a multiple of
// kAidaLanes (layers pad their buffers with zeros), so the kernels never run a scalar tail;
// 8 floats suit the 4-float baseline build and the 8-float AVX2 one; the 16-float AVX-512 build
// ends a length on 8-float vectors. The best build the processor runs is chosen at start-up.
namespace neural
{
constexpr int kAidaLanes = 8;

constexpr int aidaPadded(int n) noexcept { return (n + kAidaLanes - 1) / kAidaLanes * kAidaLanes; }

namespace aida
{
// A matrix of `rows` rows, each `cols` floats long (cols of the product below), and the
// vector that weights its rows.
struct RowBlock
{
    const float* matrix = nullptr;
    int rows = 0;
    const float* x = nullptr;
};

// out[c] = start[c] + Σr first.x[r]·first.matrix[r·cols + c] + the same for second, for every
// c < cols. start may be out; second may be empty.
void multiplyRows(const float* start, const RowBlock& first, const RowBlock& second, int cols, float* out) noexcept;

void sigmoidInPlace(float* values, int count) noexcept;
void tanhInPlace(float* values, int count) noexcept;

// gates holds the raw pre-activations [i | f | c | o], each block `width` long; they are
// activated in place.
void lstmUpdate(float* gates, float* cell, float* hidden, int width) noexcept;

// Reset-after GRU: inputGates = Wx + b_in and hiddenGates = Uh + b_rec, each [z | r | h].
void gruUpdate(const float* inputGates, const float* hiddenGates, float* hidden, int width) noexcept;

// Copies a [rows][blocks·units] matrix into rows of `blocks` blocks of aidaPadded(units) columns
// each, zeros in the padding: the layout the layers hand to the kernels (one block per gate).
Buffer padColumnBlocks(const std::vector<float>& matrix, int rows, int blocks, int units);

// One build of the kernels above.
struct KernelSet
{
    void (*product)(const float*, const RowBlock&, const RowBlock&, int, float*);
    void (*sigmoid)(float*, int);
    void (*tanh)(float*, int);
    void (*lstm)(float*, float*, float*, int);
    void (*gru)(const float*, const float*, float*, int);
    const char* flavour; // "baseline", "avx2+fma" or "avx512"
};

// The set the functions above run, and every set this processor can run (tests compare them).
const KernelSet& activeKernels() noexcept;
const KernelSet& baselineKernels() noexcept;
const KernelSet* avx2Kernels() noexcept;   // none without AVX2 and FMA
const KernelSet* avx512Kernels() noexcept; // none without AVX-512 F, VL, DQ and BW
const KernelSet& bestKernels() noexcept;

// Makes `set` the active one; tools and tests call it before any network runs.
void useKernels(const KernelSet& set) noexcept;
} // namespace aida
} // namespace neural
