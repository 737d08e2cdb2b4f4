#pragma once

#include <optional>
#include <string_view>

namespace neural
{
enum class AidaActivation
{
    identity,
    tanh,
    relu,
    sigmoid,
    softmax,
    elu
};

// The file's activation names: "tanh", "relu", "sigmoid", "softmax", "elu"; "" and "linear"
// are the identity. Nothing for any other name.
std::optional<AidaActivation> aidaActivationNamed(std::string_view name);

// Applies the activation to values[0..count). Element-wise kinds may also run over the zero
// padding up to aidaPadded(count); softmax sees only the count real values.
void applyAidaActivation(AidaActivation kind, float* values, int count) noexcept;
} // namespace neural
