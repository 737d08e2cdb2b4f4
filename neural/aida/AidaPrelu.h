#pragma once

#include "neural/aida/AidaLayer.h"

#include <vector>

namespace neural
{
// "prelu": x where x ≥ 0, alpha·x below, with one alpha per channel.
class AidaPrelu final : public AidaLayer
{
public:
    // alpha has one entry per channel, or a single entry shared by every channel.
    AidaPrelu(int channels, const std::vector<float>& alpha);

    void forward(const float* in, float* out) noexcept override;

private:
    std::vector<float> alpha;
};
} // namespace neural
