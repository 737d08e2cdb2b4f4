/*
 * Scales and shifts each element with precomputed factors, keeping no state between steps.
 */
#include "neural/aida/AidaBatchNorm.h"

#include <cstddef>
#include <utility>

namespace neural
{
// The base is built before the members, so the sizes are read before scaleValues is moved from.
AidaBatchNorm::AidaBatchNorm(std::vector<float> scaleValues, std::vector<float> offsetValues)
    : AidaLayer(static_cast<int>(scaleValues.size()), static_cast<int>(scaleValues.size())),
      scale(std::move(scaleValues)), offset(std::move(offsetValues))
{
}

void AidaBatchNorm::forward(const float* in, float* out) noexcept
{
    for (int i = 0; i < outSize(); ++i)
        out[i] = in[i] * scale[static_cast<std::size_t>(i)] + offset[static_cast<std::size_t>(i)];
}
} // namespace neural
