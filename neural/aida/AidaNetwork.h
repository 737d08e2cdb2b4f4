#pragma once

#include "neural/aida/AidaBuffer.h"
#include "neural/aida/AidaLayer.h"

#include <memory>
#include <vector>

namespace neural
{
// An AIDA-X network: one value in and one value out per step, the output being element 0 of
// the last layer's output (plus the input itself when the file was trained on the residual).
// reset and forward run on the audio thread: they allocate nothing.
class AidaNetwork
{
public:
    // layers must chain (each inSize equals the previous outSize, the first takes 1 value).
    AidaNetwork(std::vector<std::unique_ptr<AidaLayer>> layers, bool addInputToOutput);

    void reset() noexcept;
    float forward(float x) noexcept;

    int layerCount() const noexcept { return static_cast<int>(layers.size()); }
    const AidaLayer& layer(int index) const { return *layers[static_cast<size_t>(index)]; }
    bool addsInputToOutput() const noexcept { return addInput; }

private:
    std::vector<std::unique_ptr<AidaLayer>> layers;
    std::vector<aida::Buffer> outputs; // one zero-padded buffer per layer
    bool addInput;
};
} // namespace neural
