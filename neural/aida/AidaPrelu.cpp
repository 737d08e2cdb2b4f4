/*
 * A lone slope is copied out to every channel at construction, so forward can index alpha by
 * channel; any other size must already match.
 */
#include "neural/aida/AidaPrelu.h"

#include <cstddef>

namespace neural
{
AidaPrelu::AidaPrelu(int channels, const std::vector<float>& alphaValues)
    : AidaLayer(channels, channels),
      alpha(alphaValues.size() == 1 ? std::vector<float>(static_cast<std::size_t>(channels), alphaValues[0]) : alphaValues)
{
}

void AidaPrelu::forward(const float* in, float* out) noexcept
{
    for (int i = 0; i < outSize(); ++i)
        out[i] = in[i] >= 0.0f ? in[i] : alpha[static_cast<std::size_t>(i)] * in[i];
}
} // namespace neural
