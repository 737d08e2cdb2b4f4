/*
 * Maps an activation name to its enum value and applies that function in place to a layer's output
 * vector. Tanh and sigmoid go through the vector kernels, which work on whole vectors and so take
 * the padded length, while the other kinds loop over the real values alone.
 */
#include "neural/aida/AidaActivation.h"

#include "neural/aida/AidaKernels.h"

#include <algorithm>
#include <cmath>

namespace neural
{
std::optional<AidaActivation> aidaActivationNamed(std::string_view name)
{
    if (name.empty() || name == "linear")
        return AidaActivation::identity;
    if (name == "tanh")
        return AidaActivation::tanh;
    if (name == "relu")
        return AidaActivation::relu;
    if (name == "sigmoid")
        return AidaActivation::sigmoid;
    if (name == "softmax")
        return AidaActivation::softmax;
    if (name == "elu")
        return AidaActivation::elu;
    return std::nullopt;
}

void applyAidaActivation(AidaActivation kind, float* values, int count) noexcept
{
    switch (kind)
    {
        case AidaActivation::identity:
            return;
        case AidaActivation::tanh:
            // The kernels stop at the last whole vector, so a bare count of 10 would leave the
            // last two values untouched; the buffer must reach the padded length.
            aida::tanhInPlace(values, aidaPadded(count));
            return;
        case AidaActivation::sigmoid:
            // Zeros in the padding become 0.5 here, so the padding is no longer zero afterwards.
            aida::sigmoidInPlace(values, aidaPadded(count));
            return;
        case AidaActivation::relu:
            for (int i = 0; i < count; ++i)
                values[i] = std::max(values[i], 0.0f);
            return;
        case AidaActivation::elu:
            for (int i = 0; i < count; ++i)
                values[i] = values[i] > 0.0f ? values[i] : std::expm1(values[i]);
            return;
        case AidaActivation::softmax:
        {
            // Shifted by the maximum so that exp cannot overflow.
            const float peak = *std::max_element(values, values + count);
            // The peak itself adds exp(0) = 1, so for finite inputs the sum is at least 1 and the
            // division is defined. This needs count of at least 1.
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
            {
                values[i] = std::exp(values[i] - peak);
                sum += values[i];
            }
            for (int i = 0; i < count; ++i)
                values[i] /= sum;
            return;
        }
    }
}
} // namespace neural
