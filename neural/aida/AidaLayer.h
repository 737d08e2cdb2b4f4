#pragma once

namespace neural
{
// One layer of an AIDA-X network, run one time step at a time.
// forward reads in[0..inSize()) and writes out[0..aidaPadded(outSize())); the network gives
// every layer zeroed buffers of that padded size. forward and reset run on the audio thread:
// they allocate nothing and cannot fail.
class AidaLayer
{
public:
    AidaLayer(int inputSize, int outputSize) : inputs(inputSize), outputs(outputSize) {}
    virtual ~AidaLayer() = default;

    AidaLayer(const AidaLayer&) = delete;
    AidaLayer& operator=(const AidaLayer&) = delete;

    int inSize() const noexcept { return inputs; }
    int outSize() const noexcept { return outputs; }

    // Forgets the state carried between steps (recurrent state, convolution history).
    virtual void reset() noexcept {}
    virtual void forward(const float* in, float* out) noexcept = 0;

private:
    int inputs;
    int outputs;
};
} // namespace neural
