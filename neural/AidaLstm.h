#pragma once

#include "neural/AidaLayer.h"

#include <vector>

namespace neural
{
// "lstm" with the file's gate order i, f, c, o: sigmoid gates and the tanh cell.
class AidaLstm final : public AidaLayer
{
public:
    // kernel [in][4·units], recurrent [units][4·units], bias [4·units], all row-major.
    AidaLstm(int in, int units, const std::vector<float>& kernel, const std::vector<float>& recurrent,
             const std::vector<float>& bias);

    void reset() noexcept override;
    void forward(const float* in, float* out) noexcept override;

private:
    int paddedUnits;
    std::vector<float> inputRows;     // [in][4·paddedUnits]
    std::vector<float> recurrentRows; // [units][4·paddedUnits]
    std::vector<float> bias;          // [4·paddedUnits]
    std::vector<float> gates;
    std::vector<float> cell;
    std::vector<float> hidden;
};
} // namespace neural
