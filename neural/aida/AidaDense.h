#pragma once

#include "neural/aida/AidaActivation.h"
#include "neural/aida/AidaBuffer.h"
#include "neural/aida/AidaLayer.h"

#include <vector>

namespace neural
{
// "dense" and "time-distributed-dense": out = activation(in · kernel + bias).
class AidaDense final : public AidaLayer
{
public:
    // kernel is [in][out] row-major; bias has out entries (zeros when the file has none).
    AidaDense(int in, int out, const std::vector<float>& kernel, const std::vector<float>& bias,
              AidaActivation activation);

    void forward(const float* in, float* out) noexcept override;

private:
    int paddedOut;
    aida::Buffer rows; // [in][paddedOut]
    aida::Buffer bias; // [paddedOut]
    AidaActivation activation;
};
} // namespace neural
