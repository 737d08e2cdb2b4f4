/*
 * Copies the input to the output and activates it there, because the activation works in place and
 * the input is const.
 */
#include "neural/aida/AidaActivationLayer.h"

#include <algorithm>

namespace neural
{
AidaActivationLayer::AidaActivationLayer(int channels, AidaActivation activationKind)
    : AidaLayer(channels, channels), activation(activationKind)
{
}

void AidaActivationLayer::forward(const float* in, float* out) noexcept
{
    std::copy_n(in, outSize(), out);
    applyAidaActivation(activation, out, outSize());
}
} // namespace neural
