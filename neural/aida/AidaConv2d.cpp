/*
 * Convolves over time and features, one time step per call. The incoming frame enters a ring of
 * past frames, each output feature starts from the bias, and each time tap then slides its feature
 * kernel over the frame it looks back to, before the activation runs on the whole output. Only the
 * ring and its newest index change between steps.
 */
#include "neural/aida/AidaConv2d.h"

#include <algorithm>

namespace neural
{
namespace
{
int samePaddingBefore(const AidaConv2d::Form& form, int outFeatures)
{
    // For 10 features, kernel 3 and stride 2 there are 5 outputs, so the total is 4 · 2 + 3 − 10 =
    // 1: none goes before and one after, the odd zero landing at the end. The clamp matters when
    // the stride exceeds the kernel and the sum turns negative.
    const int total = std::max((outFeatures - 1) * form.stride + form.kernelFeature - form.featuresIn, 0);
    return total / 2;
}
} // namespace

int AidaConv2d::featuresOut(const Form& form)
{
    // Rounds up, so 10 features at stride 3 give 4 outputs whatever the kernel size.
    if (form.samePadding)
        return (form.featuresIn + form.stride - 1) / form.stride;
    // Integer division truncates toward zero, so without this check 2 features under a kernel of 3
    // at stride 2 would count as −1 / 2 + 1 = 1 output.
    if (form.featuresIn < form.kernelFeature)
        return 0;
    return (form.featuresIn - form.kernelFeature) / form.stride + 1;
}

long long AidaConv2d::historyFloats(const Form& form)
{
    return (static_cast<long long>(form.kernelTime - 1) * form.dilation + 1) * form.featuresIn * form.filtersIn;
}

AidaConv2d::AidaConv2d(const Form& formValue, const std::vector<float>& kernelValues,
                       const std::vector<float>& biasValues, AidaActivation activationKind)
    : AidaLayer(formValue.featuresIn * formValue.filtersIn, featuresOut(formValue) * formValue.filtersOut),
      form(formValue), outFeatures(featuresOut(formValue)),
      padBefore(formValue.samePadding ? samePaddingBefore(formValue, featuresOut(formValue)) : 0),
      historyLength((formValue.kernelTime - 1) * formValue.dilation + 1),
      kernel(kernelValues.begin(), kernelValues.end()), bias(biasValues.begin(), biasValues.end()),
      history(static_cast<size_t>(historyFloats(formValue)), 0.0f), activation(activationKind)
{
}

void AidaConv2d::reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    newest = 0;
}

void AidaConv2d::forward(const float* in, float* out) noexcept
{
    const int frame = inSize();
    const int filtersIn = form.filtersIn;
    const int filtersOut = form.filtersOut;
    // Advancing before the copy makes newest the current frame's row, which the last time tap
    // reads. As the ring starts out all zero, the row it begins at does not matter.
    newest = newest + 1 == historyLength ? 0 : newest + 1;
    std::copy_n(in, frame, history.begin() + static_cast<std::ptrdiff_t>(newest) * frame);

    // Bias belongs to a filter, so the same filtersOut values seed every output feature.
    for (int o = 0; o < outFeatures; ++o)
        std::copy(bias.begin(), bias.end(), out + o * filtersOut);

    for (int kt = 0; kt < form.kernelTime; ++kt)
    {
        int row = newest - (form.kernelTime - 1 - kt) * form.dilation;
        if (row < 0)
            row += historyLength;
        const float* past = history.data() + static_cast<std::ptrdiff_t>(row) * frame;

        for (int o = 0; o < outFeatures; ++o)
        {
            float* target = out + o * filtersOut;
            for (int kf = 0; kf < form.kernelFeature; ++kf)
            {
                // With stride 2 and padBefore 1, output 0 starts at feature −1 and output 1 at
                // feature 1. Positions outside the frame would only add zeros, so they are skipped
                // rather than stored.
                const int feature = o * form.stride + kf - padBefore;
                if (feature < 0 || feature >= form.featuresIn)
                    continue; // zero padding
                // The offset depends on the tap and kernel position but not on o, so all output
                // features share the same weights.
                const float* weights =
                    kernel.data() + (static_cast<std::ptrdiff_t>(kt) * form.kernelFeature + kf) * filtersIn * filtersOut;
                for (int ci = 0; ci < filtersIn; ++ci)
                {
                    const float x = past[feature * filtersIn + ci];
                    for (int co = 0; co < filtersOut; ++co)
                        target[co] += x * weights[ci * filtersOut + co];
                }
            }
        }
    }
    applyAidaActivation(activation, out, outSize());
}
} // namespace neural
