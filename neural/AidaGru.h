#pragma once

#include "neural/AidaLayer.h"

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
    std::vector<float> inputRows;     // [in][3·paddedUnits]
    std::vector<float> recurrentRows; // [units][3·paddedUnits]
    std::vector<float> inputBias;     // [3·paddedUnits]
    std::vector<float> recurrentBias; // [3·paddedUnits]
    std::vector<float> inputGates;
    std::vector<float> hiddenGates;
    std::vector<float> hidden;
};
} // namespace neural
