#pragma once

#include "neural/aida/AidaBuffer.h"
#include "neural/aida/AidaLayer.h"

#include <vector>

namespace neural
{
// "gru", reset-after form, gate order z, r, h: h = z·h + (1 − z)·ĥ.
class AidaGru final : public AidaLayer
{
public:
    // kernel [in][3·units], recurrent [units][3·units], bias [2][3·units] (input bias, then
    // recurrent bias), all row-major.
    AidaGru(int in, int units, const std::vector<float>& kernel, const std::vector<float>& recurrent,
            const std::vector<float>& bias);

    void reset() noexcept override;
    void forward(const float* in, float* out) noexcept override;

private:
    int paddedUnits;
    aida::Buffer inputRows;     // [in][3·paddedUnits]
    aida::Buffer recurrentRows; // [units][3·paddedUnits]
    aida::Buffer inputBias;     // [3·paddedUnits]
    aida::Buffer recurrentBias; // [3·paddedUnits]
    aida::Buffer inputGates;
    aida::Buffer hiddenGates;
    aida::Buffer hidden;
};
} // namespace neural
