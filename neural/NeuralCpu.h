#pragma once

// What this processor and its operating system let the kernels use, asked once.
namespace neural
{
struct NeuralCpu
{
    bool avx2Fma = false; // AVX2 and FMA, with the YMM state saved by the system
    bool avx512 = false;  // AVX-512 F, VL, DQ and BW besides, with the ZMM state saved
};

const NeuralCpu& neuralCpu() noexcept;
} // namespace neural
