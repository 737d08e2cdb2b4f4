#include "neural/dsp/Convolver.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace neural
{
namespace
{
std::int64_t nextPowerOfTwo(std::int64_t n)
{
    std::int64_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Spectra are stored split (real parts, imaginary parts), each row padded so every row starts
// aligned and the products vectorise without std::complex's NaN-safe multiply.
int paddedBins(int bins) { return (bins + 15) / 16 * 16; }

void multiplyAccumulate(float* __restrict accRe, float* __restrict accIm, const float* __restrict xRe,
                        const float* __restrict xIm, const float* __restrict hRe, const float* __restrict hIm,
                        int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}
} // namespace

// One uniformly partitioned overlap-save convolution covering taps [offset, offset + partitions
// x partition) of every channel. Period m begins when input sample m x partition arrives; its
// output covers samples [m x partition + offset - partition, ... + partition).
struct Convolver::Stage
{
    int partition = 0;
    std::int64_t offset = 0;
    int partitions = 0;
    int steps = 0; // ticks per period; the period's work is spread over them
    // The forward FFT runs at firstStep, the inverse at lastStep, the products in between. The
    // stages stagger them so no tick runs two large transforms.
    int firstStep = 0;
    int lastStep = 0;
    int bins = 0;
    int stride = 0;
    std::unique_ptr<RealFft> fft;

    FftFloats frame;     // 2 x partition: the last two partitions of input, then the inverse's output
    FftBins spectrum;    // interleaved, for the FFT calls
    FftFloats inputRe, inputIm;   // partitions rows: the input spectra, newest at currentSlot
    FftFloats filterRe, filterIm; // channels x partitions rows, scaled by 1 / FFT size
    FftFloats accRe, accIm;       // channels rows

    int currentSlot = 0;
    std::int64_t periodStart = 0; // the boundary at which the period being worked on began
};

Convolver::Convolver(const std::vector<std::vector<float>>& responses)
{
    if (responses.empty())
        throw std::invalid_argument("a convolver needs at least one response");
    channels = static_cast<int>(responses.size());
    for (const auto& response : responses)
        taps = std::max<std::int64_t>(taps, static_cast<std::int64_t>(response.size()));
    if (taps == 0)
        throw std::invalid_argument("a convolver response needs at least one tap");

    auto tapAt = [&](int channel, std::int64_t index) -> float {
        const auto& response = responses[static_cast<size_t>(channel)];
        return index < static_cast<std::int64_t>(response.size()) ? response[static_cast<size_t>(index)] : 0.0f;
    };

    headLength = static_cast<int>(std::min<std::int64_t>(taps, tick));
    headTaps.resize(static_cast<size_t>(channels * headLength));
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < headLength; ++k)
            headTaps[static_cast<size_t>(c * headLength + k)] = tapAt(c, k);
    headHistory.assign(static_cast<size_t>(headLength - 1 + tick), 0.0f);

    // Stage layout: partition B starts at tap O and ends where the next, four times larger
    // partition may start (twice its own size) or at the end of the response. The first
    // stage (B = O = tick) must finish at its own boundary; the others have a period to spare.
    std::int64_t offset = tick;
    int partition = tick;
    std::int64_t widestReach = 0;
    std::int64_t inputReach = 0;
    while (offset < taps)
    {
        const std::int64_t end = partition < largestPartition ? std::min<std::int64_t>(taps, 8LL * partition) : taps;
        auto stage = std::make_unique<Stage>();
        stage->partition = partition;
        stage->offset = offset;
        stage->partitions = static_cast<int>((end - offset + partition - 1) / partition);
        stage->steps = partition / tick;
        const int lag = std::max(0, static_cast<int>(stages.size()) - 1);
        if (stage->steps >= 2 * lag + 3)
        {
            stage->firstStep = lag;
            stage->lastStep = stage->steps - 1 - lag;
        }
        else
        {
            stage->lastStep = stage->steps - 1;
        }
        stage->bins = partition + 1;
        stage->stride = paddedBins(stage->bins);
        stage->fft = std::make_unique<RealFft>(2 * partition);

        const auto rows = static_cast<size_t>(stage->partitions);
        const auto stride = static_cast<size_t>(stage->stride);
        stage->frame.assign(static_cast<size_t>(2 * partition), 0.0f);
        stage->spectrum.assign(static_cast<size_t>(stage->bins), {});
        stage->inputRe.assign(rows * stride, 0.0f);
        stage->inputIm.assign(rows * stride, 0.0f);
        stage->filterRe.assign(static_cast<size_t>(channels) * rows * stride, 0.0f);
        stage->filterIm.assign(static_cast<size_t>(channels) * rows * stride, 0.0f);
        stage->accRe.assign(static_cast<size_t>(channels) * stride, 0.0f);
        stage->accIm.assign(static_cast<size_t>(channels) * stride, 0.0f);

        // The inverse FFT is unscaled; fold its 1 / size into the filter.
        const float scale = 1.0f / static_cast<float>(2 * partition);
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < stage->partitions; ++j)
            {
                std::fill(stage->frame.begin(), stage->frame.end(), 0.0f);
                const std::int64_t first = offset + static_cast<std::int64_t>(j) * partition;
                for (int k = 0; k < partition; ++k)
                    stage->frame[static_cast<size_t>(k)] = tapAt(c, first + k) * scale;
                stage->fft->forward(stage->frame.data(), stage->spectrum.data());
                const size_t row = (static_cast<size_t>(c) * rows + static_cast<size_t>(j)) * stride;
                for (int b = 0; b < stage->bins; ++b)
                {
                    stage->filterRe[row + static_cast<size_t>(b)] = stage->spectrum[static_cast<size_t>(b)].real();
                    stage->filterIm[row + static_cast<size_t>(b)] = stage->spectrum[static_cast<size_t>(b)].imag();
                }
            }

        widestReach = std::max<std::int64_t>(widestReach, offset + partition);
        inputReach = std::max<std::int64_t>(inputReach, 2LL * partition + static_cast<std::int64_t>(stage->firstStep) * tick);
        stages.push_back(std::move(stage));
        offset = end;
        partition = std::min(4 * partition, largestPartition);
    }

    if (!stages.empty())
    {
        // The input ring holds what a late forward FFT still reads.
        inputRing.assign(static_cast<size_t>(nextPowerOfTwo(inputReach)), 0.0f);
        inputMask = static_cast<std::int64_t>(inputRing.size()) - 1;
        // Unread output reaches at most one period plus one tick ahead of the read position.
        outputRingSize = nextPowerOfTwo(widestReach + tick);
        outputMask = outputRingSize - 1;
        outputRing.assign(static_cast<size_t>(channels * outputRingSize), 0.0f);
    }
    reset();
}

Convolver::~Convolver() = default;

void Convolver::reset() noexcept
{
    std::fill(headHistory.begin(), headHistory.end(), 0.0f);
    std::fill(inputRing.begin(), inputRing.end(), 0.0f);
    std::fill(outputRing.begin(), outputRing.end(), 0.0f);
    for (auto& stage : stages)
    {
        std::fill(stage->inputRe.begin(), stage->inputRe.end(), 0.0f);
        std::fill(stage->inputIm.begin(), stage->inputIm.end(), 0.0f);
        std::fill(stage->accRe.begin(), stage->accRe.end(), 0.0f);
        std::fill(stage->accIm.begin(), stage->accIm.end(), 0.0f);
        stage->currentSlot = 0;
        // Before the first boundary the steps run on silence for a virtual period -1.
        stage->periodStart = -stage->partition;
    }
    samplesIn = 0;
}

void Convolver::pushInput(const float* in, int n) noexcept
{
    std::memcpy(headHistory.data() + headLength - 1, in, sizeof(float) * static_cast<size_t>(n));
    if (inputRing.empty())
        return;
    const std::int64_t start = samplesIn & inputMask;
    const std::int64_t first = std::min<std::int64_t>(n, static_cast<std::int64_t>(inputRing.size()) - start);
    std::memcpy(inputRing.data() + start, in, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(inputRing.data(), in + first, sizeof(float) * static_cast<size_t>(n - first));
}

void Convolver::process(const float* in, float* const* outputs, int n) noexcept
{
    float chunkOut[tick];
    int done = 0;
    while (done < n)
    {
        const int phase = static_cast<int>(samplesIn & (tick - 1));
        const int len = std::min(n - done, tick - phase);
        pushInput(in + done, len);

        const float* history = headHistory.data() + headLength - 1;
        for (int c = 0; c < channels; ++c)
        {
            std::fill(chunkOut, chunkOut + len, 0.0f);
            const float* h = headTaps.data() + c * headLength;
            for (int k = 0; k < headLength; ++k)
            {
                const float tap = h[k];
                const float* x = history - k;
                for (int i = 0; i < len; ++i)
                    chunkOut[i] += tap * x[i];
            }
            float* out = outputs[c] + done;
            if (outputRing.empty())
            {
                std::memcpy(out, chunkOut, sizeof(float) * static_cast<size_t>(len));
                continue;
            }
            // A chunk never crosses a tick, and the ring is a whole number of ticks long.
            float* ring = outputRing.data() + c * outputRingSize + (samplesIn & outputMask);
            for (int i = 0; i < len; ++i)
                out[i] = chunkOut[i] + ring[i];
            std::fill(ring, ring + len, 0.0f);
        }
        if (headLength > 1)
            std::memmove(headHistory.data(), headHistory.data() + len, sizeof(float) * static_cast<size_t>(headLength - 1));

        samplesIn += len;
        done += len;
        if ((samplesIn & (tick - 1)) == 0)
            runTick();
    }
}

void Convolver::runTick() noexcept
{
    for (auto& stage : stages)
        runStageStep(*stage);
}

void Convolver::runStageStep(Stage& s) noexcept
{
    const int step = static_cast<int>((samplesIn / tick) % s.steps);
    const auto stride = static_cast<size_t>(s.stride);
    const int frameLength = 2 * s.partition;

    if (step == s.firstStep)
    {
        // A new period: the spectrum of the two partitions of input before its boundary joins
        // the delay line.
        s.periodStart = samplesIn - static_cast<std::int64_t>(s.firstStep) * tick;
        s.currentSlot = static_cast<int>((s.periodStart / s.partition) % s.partitions);
        const std::int64_t ringSize = inputMask + 1;
        const std::int64_t start = (s.periodStart - frameLength) & inputMask;
        const std::int64_t first = std::min<std::int64_t>(frameLength, ringSize - start);
        std::memcpy(s.frame.data(), inputRing.data() + start, sizeof(float) * static_cast<size_t>(first));
        std::memcpy(s.frame.data() + first, inputRing.data(), sizeof(float) * static_cast<size_t>(frameLength - first));
        s.fft->forward(s.frame.data(), s.spectrum.data());
        float* re = s.inputRe.data() + static_cast<size_t>(s.currentSlot) * stride;
        float* im = s.inputIm.data() + static_cast<size_t>(s.currentSlot) * stride;
        for (int b = 0; b < s.bins; ++b)
        {
            re[b] = s.spectrum[static_cast<size_t>(b)].real();
            im[b] = s.spectrum[static_cast<size_t>(b)].imag();
        }
        std::fill(s.accRe.begin(), s.accRe.end(), 0.0f);
        std::fill(s.accIm.begin(), s.accIm.end(), 0.0f);
    }

    // The products: with the forward FFT when no step lies between the transforms, else one
    // slice of the bins per step in between.
    const int productSteps = std::max(1, s.lastStep - s.firstStep - 1);
    const int productStep = s.lastStep - s.firstStep >= 2 ? step - s.firstStep - 1 : step - s.firstStep;
    if (productStep >= 0 && productStep < productSteps)
    {
        const int from = s.bins * productStep / productSteps;
        const int to = s.bins * (productStep + 1) / productSteps;
        for (int j = 0; j < s.partitions; ++j)
        {
            const auto slot = static_cast<size_t>((s.currentSlot - j + s.partitions) % s.partitions);
            const float* xRe = s.inputRe.data() + slot * stride + from;
            const float* xIm = s.inputIm.data() + slot * stride + from;
            for (int c = 0; c < channels; ++c)
            {
                const size_t row = (static_cast<size_t>(c) * static_cast<size_t>(s.partitions) + static_cast<size_t>(j)) * stride;
                multiplyAccumulate(s.accRe.data() + static_cast<size_t>(c) * stride + from,
                                   s.accIm.data() + static_cast<size_t>(c) * stride + from, xRe, xIm,
                                   s.filterRe.data() + row + from, s.filterIm.data() + row + from, to - from);
            }
        }
    }

    if (step == s.lastStep)
    {
        // The period's output: the second half of the circular result is the linear one.
        const std::int64_t writeStart = s.periodStart + s.offset - s.partition;
        for (int c = 0; c < channels; ++c)
        {
            const float* re = s.accRe.data() + static_cast<size_t>(c) * stride;
            const float* im = s.accIm.data() + static_cast<size_t>(c) * stride;
            for (int b = 0; b < s.bins; ++b)
                s.spectrum[static_cast<size_t>(b)] = {re[b], im[b]};
            s.fft->inverse(s.spectrum.data(), s.frame.data());
            float* ring = outputRing.data() + c * outputRingSize;
            const float* result = s.frame.data() + s.partition;
            for (int i = 0; i < s.partition; i += tick)
            {
                // Ring positions are tick-aligned and the ring is a whole number of ticks.
                float* to = ring + ((writeStart + i) & outputMask);
                for (int k = 0; k < tick; ++k)
                    to[k] += result[i + k];
            }
        }
    }
}
} // namespace neural
