#pragma once

#include "neural/aida/AidaActivation.h"
#include "neural/aida/AidaLayer.h"

namespace neural
{
// The "activation" layer: the named function, element by element (softmax over the vector).
class AidaActivationLayer final : public AidaLayer
{
public:
    AidaActivationLayer(int channels, AidaActivation activation);

    void forward(const float* in, float* out) noexcept override;

private:
    AidaActivation activation;
};
} // namespace neural
