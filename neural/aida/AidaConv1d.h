#pragma once

#include "neural/aida/AidaActivation.h"
#include "neural/aida/AidaBuffer.h"
#include "neural/aida/AidaLayer.h"

#include <vector>

namespace neural
{
// Streaming causal "conv1d": tap k of kernelSize multiplies the input of (kernelSize − 1 − k)
// · dilation steps ago (tap 0 is the oldest); grouped convolutions split the input and output
// channels into contiguous blocks. The activation follows the convolution.
class AidaConv1d final : public AidaLayer
{
public:
    // kernel [kernelSize][in / groups][out], bias [out], row-major.
    AidaConv1d(int in, int out, int kernelSize, int dilation, int groups, const std::vector<float>& kernel,
               const std::vector<float>& bias, AidaActivation activation);

    // Floats of history a layer of this form keeps (the parser bounds the total).
    static long long historyFloats(int in, int kernelSize, int dilation);

    void reset() noexcept override;
    void forward(const float* in, float* out) noexcept override;

private:
    int kernelSize;
    int dilation;
    int groups;
    int paddedOut;
    int historyLength; // steps kept: (kernelSize − 1) · dilation + 1
    int newest = 0;    // history row of the latest input
    aida::Buffer taps;    // groups 1: [kernelSize][in][paddedOut]; else as the file's kernel
    aida::Buffer bias;    // [paddedOut]
    aida::Buffer history; // [historyLength][in], a ring
    AidaActivation activation;
};
} // namespace neural
