#pragma once

#include "neural/aida/AidaActivation.h"
#include "neural/aida/AidaBuffer.h"
#include "neural/aida/AidaLayer.h"

#include <vector>

namespace neural
{
// Streaming "conv2d": time is the streamed axis (causal, tap 0 the oldest, as in AidaConv1d),
// features the second axis, filters the channels. A step's input and output are flat
// [feature][filter] vectors. "strides" and "padding" apply to the feature axis only.
class AidaConv2d final : public AidaLayer
{
public:
    struct Form
    {
        int filtersIn = 1;
        int featuresIn = 1;
        int filtersOut = 1;
        int kernelTime = 1;
        int kernelFeature = 1;
        int dilation = 1;      // along time
        int stride = 1;        // along features
        bool samePadding = false;
    };

    // Output features of a form; 0 when "valid" padding leaves none.
    static int featuresOut(const Form& form);
    static long long historyFloats(const Form& form);

    // kernel [kernelTime][kernelFeature][filtersIn][filtersOut], bias [filtersOut], row-major.
    AidaConv2d(const Form& form, const std::vector<float>& kernel, const std::vector<float>& bias,
               AidaActivation activation);

    void reset() noexcept override;
    void forward(const float* in, float* out) noexcept override;

private:
    Form form;
    int outFeatures;
    int padBefore;     // zero features ahead of the first real one ("same" padding)
    int historyLength; // (kernelTime − 1) · dilation + 1 steps
    int newest = 0;
    aida::Buffer kernel;
    aida::Buffer bias;
    aida::Buffer history; // [historyLength][featuresIn · filtersIn], a ring
    AidaActivation activation;
};
} // namespace neural
