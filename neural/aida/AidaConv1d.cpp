/*
 * Runs a dilated causal convolution one time step per call. Each step stores its input in a ring
 * of past inputs, starts the output from the bias, adds every tap's product with the row it looks
 * back to, and then applies the activation. The ring and its newest index carry over from call to
 * call until reset clears them.
 */
#include "neural/aida/AidaConv1d.h"

#include "neural/aida/AidaKernels.h"

#include <algorithm>

namespace neural
{
long long AidaConv1d::historyFloats(int in, int kernelSize, int dilation)
{
    // Widened before the multiplication so that a large dilation does not overflow int. Kernel
    // size 3, dilation 4 and 2 inputs give (2 · 4 + 1) · 2 = 18 floats.
    return (static_cast<long long>(kernelSize - 1) * dilation + 1) * in;
}

AidaConv1d::AidaConv1d(int in, int out, int kernelSizeValue, int dilationValue, int groupCount,
                       const std::vector<float>& kernel, const std::vector<float>& biasValues,
                       AidaActivation activationKind)
    : AidaLayer(in, out), kernelSize(kernelSizeValue), dilation(dilationValue), groups(groupCount),
      paddedOut(aidaPadded(out)), historyLength((kernelSizeValue - 1) * dilationValue + 1),
      bias(aida::padColumnBlocks(biasValues, 1, 1, out)),
      history(static_cast<size_t>(historyFloats(in, kernelSizeValue, dilationValue)), 0.0f),
      activation(activationKind)
{
    // Ungrouped taps run on the vector kernel; grouped ones keep the compact layout, since
    // spreading them to full matrices would cost groups times the memory.
    if (groups == 1)
        taps = aida::padColumnBlocks(kernel, kernelSize * in, 1, out);
    else
        taps.assign(kernel.begin(), kernel.end());
}

void AidaConv1d::reset() noexcept
{
    std::fill(history.begin(), history.end(), 0.0f);
    newest = 0;
}

void AidaConv1d::forward(const float* in, float* out) noexcept
{
    const int channels = inSize();
    newest = newest + 1 == historyLength ? 0 : newest + 1;
    std::copy_n(in, channels, history.begin() + static_cast<std::ptrdiff_t>(newest) * channels);
    // The bias is stored padded, so out must have room for paddedOut floats, not just outSize().
    std::copy(bias.begin(), bias.end(), out);

    for (int k = 0; k < kernelSize; ++k)
    {
        // With kernel size 3 and dilation 2 the ring has 5 rows; at newest = 1 the taps want rows
        // −3, −1 and 1, which wrap to 2, 4 and 1. The furthest reach is historyLength − 1, so one
        // wrap is enough.
        int row = newest - (kernelSize - 1 - k) * dilation;
        if (row < 0)
            row += historyLength;
        const float* past = history.data() + static_cast<std::ptrdiff_t>(row) * channels;

        if (groups == 1)
        {
            const float* tap = taps.data() + static_cast<std::ptrdiff_t>(k) * channels * paddedOut;
            // Passing out as both start and result makes each tap add to the running sum.
            aida::multiplyRows(out, {tap, channels, past}, {}, paddedOut, out);
            continue;
        }

        const int groupIn = channels / groups;
        const int groupOut = outSize() / groups;
        const float* tap = taps.data() + static_cast<std::ptrdiff_t>(k) * groupIn * outSize();
        for (int g = 0; g < groups; ++g)
            for (int r = 0; r < groupIn; ++r)
            {
                const float x = past[g * groupIn + r];
                // A weight row holds the outputs of all groups side by side. With 4 inputs, 6
                // outputs and 2 groups, group 1 reads inputs 2 and 3 and adds to outputs 3 to 5.
                const float* weights = tap + static_cast<std::ptrdiff_t>(r) * outSize() + g * groupOut;
                float* target = out + g * groupOut;
                for (int o = 0; o < groupOut; ++o)
                    target[o] += x * weights[o];
            }
    }
    applyAidaActivation(activation, out, outSize());
}
} // namespace neural
