/*
 * Computes the bias plus each input times its row of weights, then applies the activation to the
 * result.
 */
#include "neural/aida/AidaDense.h"

#include "neural/aida/AidaKernels.h"

#include <algorithm>

namespace neural
{
AidaDense::AidaDense(int in, int out, const std::vector<float>& kernel, const std::vector<float>& biasValues,
                     AidaActivation activationKind)
    : AidaLayer(in, out), paddedOut(aidaPadded(out)),
      rows(aida::padColumnBlocks(kernel, in, 1, out)), bias(aida::padColumnBlocks(biasValues, 1, 1, out)),
      activation(activationKind)
{
}

void AidaDense::forward(const float* in, float* out) noexcept
{
    // Whole vectors are written up to paddedOut, so out needs that much room even when outSize()
    // is smaller.
    aida::multiplyRows(bias.data(), {rows.data(), inSize(), in}, {}, paddedOut, out);
    applyAidaActivation(activation, out, outSize());
}
} // namespace neural
