/*
 * Runs one LSTM step in two stages: one product fills the raw gates from the bias, the input and
 * the previous hidden state, then the update activates them and advances cell and hidden in place.
 */
#include "neural/aida/AidaLstm.h"

#include "neural/aida/AidaKernels.h"

#include <algorithm>

namespace neural
{
AidaLstm::AidaLstm(int in, int units, const std::vector<float>& kernel, const std::vector<float>& recurrent,
                   const std::vector<float>& biasValues)
    : AidaLayer(in, units), paddedUnits(aidaPadded(units)), inputRows(aida::padColumnBlocks(kernel, in, 4, units)),
      recurrentRows(aida::padColumnBlocks(recurrent, units, 4, units)), bias(aida::padColumnBlocks(biasValues, 1, 4, units)),
      gates(bias.size(), 0.0f), cell(static_cast<size_t>(paddedUnits), 0.0f),
      hidden(static_cast<size_t>(paddedUnits), 0.0f)
{
}

void AidaLstm::reset() noexcept
{
    std::fill(cell.begin(), cell.end(), 0.0f);
    std::fill(hidden.begin(), hidden.end(), 0.0f);
}

void AidaLstm::forward(const float* in, float* out) noexcept
{
    const int gateColumns = 4 * paddedUnits;
    aida::multiplyRows(bias.data(), {inputRows.data(), inSize(), in}, {recurrentRows.data(), outSize(), hidden.data()},
                       gateColumns, gates.data());
    aida::lstmUpdate(gates.data(), cell.data(), hidden.data(), paddedUnits);
    // The whole padded length is copied, so out needs room for paddedUnits floats: 8 when there
    // are 5 units.
    std::copy(hidden.begin(), hidden.end(), out);
}
} // namespace neural
