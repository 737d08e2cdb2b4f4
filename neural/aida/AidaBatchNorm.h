#pragma once

#include "neural/aida/AidaLayer.h"

#include <vector>

namespace neural
{
// "batchnorm" and "batchnorm2d" at inference: out = in · scale + offset per element, where
// scale = gamma / sqrt(variance + epsilon) and offset = beta − mean · scale.
class AidaBatchNorm final : public AidaLayer
{
public:
    AidaBatchNorm(std::vector<float> scale, std::vector<float> offset);

    void forward(const float* in, float* out) noexcept override;

private:
    std::vector<float> scale;
    std::vector<float> offset;
};
} // namespace neural
