/*
 * Passes one sample through the layers in order, each reading the buffer that the layer before it
 * filled.
 */
#include "neural/aida/AidaNetwork.h"

#include "neural/aida/AidaKernels.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace neural
{
AidaNetwork::AidaNetwork(std::vector<std::unique_ptr<AidaLayer>> layerList, bool addInputToOutput)
    : layers(std::move(layerList)), addInput(addInputToOutput)
{
    if (layers.empty())
        throw std::invalid_argument("an AIDA-X network needs at least one layer");
    int width = 1;
    for (const auto& layer : layers)
    {
        // The first layer must take one value because forward hands it the address of a single
        // float; a later one must match the width before it, or it would misread that layer's
        // buffer.
        if (layer->inSize() != width || layer->outSize() < 1)
            throw std::invalid_argument("AIDA-X layers do not chain");
        width = layer->outSize();
        outputs.emplace_back(static_cast<size_t>(aidaPadded(width)), 0.0f);
    }
}

void AidaNetwork::reset() noexcept
{
    for (auto& layer : layers)
        layer->reset();
    for (auto& buffer : outputs)
        std::fill(buffer.begin(), buffer.end(), 0.0f);
}

float AidaNetwork::forward(float x) noexcept
{
    const float* in = &x;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        layers[i]->forward(in, outputs[i].data());
        in = outputs[i].data();
    }
    return addInput ? in[0] + x : in[0];
}
} // namespace neural
