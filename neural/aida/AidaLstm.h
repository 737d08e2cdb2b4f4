#pragma once

#include "neural/aida/AidaBuffer.h"
#include "neural/aida/AidaLayer.h"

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
    aida::Buffer inputRows;     // [in][4·paddedUnits]
    aida::Buffer recurrentRows; // [units][4·paddedUnits]
    aida::Buffer bias;          // [4·paddedUnits]
    aida::Buffer gates;
    aida::Buffer cell;
    aida::Buffer hidden;
};
} // namespace neural
