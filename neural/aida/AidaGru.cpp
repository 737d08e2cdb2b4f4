/*
 * Advances a gated recurrent unit by one step per call. The input and the previous hidden state
 * are multiplied by their weights into two separate gate buffers, which the kernel combines to
 * update the hidden state in place before it is copied out. The hidden state is the only thing
 * carried between steps.
 */
#include "neural/aida/AidaGru.h"

#include "neural/aida/AidaKernels.h"

#include <algorithm>

namespace neural
{
AidaGru::AidaGru(int in, int units, const std::vector<float>& kernel, const std::vector<float>& recurrent,
                 const std::vector<float>& bias)
    : AidaLayer(in, units), paddedUnits(aidaPadded(units)), inputRows(aida::padColumnBlocks(kernel, in, 3, units)),
      recurrentRows(aida::padColumnBlocks(recurrent, units, 3, units))
{
    // Both bias rows are padded together and then split in the middle: the first half goes with
    // the input, the second with the recurrent product.
    const auto biasRows = aida::padColumnBlocks(bias, 2, 3, units);
    const auto half = static_cast<std::ptrdiff_t>(biasRows.size() / 2);
    inputBias.assign(biasRows.begin(), biasRows.begin() + half);
    recurrentBias.assign(biasRows.begin() + half, biasRows.end());
    inputGates.assign(inputBias.size(), 0.0f);
    hiddenGates.assign(recurrentBias.size(), 0.0f);
    hidden.assign(static_cast<size_t>(paddedUnits), 0.0f);
}

void AidaGru::reset() noexcept { std::fill(hidden.begin(), hidden.end(), 0.0f); }

void AidaGru::forward(const float* in, float* out) noexcept
{
    const int gateColumns = 3 * paddedUnits;
    aida::multiplyRows(inputBias.data(), {inputRows.data(), inSize(), in}, {}, gateColumns, inputGates.data());
    // This must finish before gruUpdate overwrites hidden. The two products stay apart because the
    // reset gate scales only the recurrent part of the candidate.
    aida::multiplyRows(recurrentBias.data(), {recurrentRows.data(), outSize(), hidden.data()}, {}, gateColumns,
                       hiddenGates.data());
    aida::gruUpdate(inputGates.data(), hiddenGates.data(), hidden.data(), paddedUnits);
    // Copies paddedUnits floats, so out must have room for the padding too.
    std::copy(hidden.begin(), hidden.end(), out);
}
} // namespace neural
