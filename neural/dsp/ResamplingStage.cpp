#include "neural/dsp/ResamplingStage.h"

#include "neural/dsp/ResamplingWindow.h"

#include <Eigen/Core>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace neural
{
namespace
{
// Table rows per cycle of the cut-off: linear interpolation between rows then errs by about
// (pi / rows)^2 / 8 of the kernel's peak, far below the 90 dB the stages are built for.
constexpr double rowsPerCycle = 512.0;

double windowedSinc(double tau, double cutoff, int halfWidth, double beta, double i0Beta)
{
    const double u = tau / halfWidth;
    if (u <= -1.0 || u >= 1.0)
        return 0.0;
    // The Kaiser window less its edge value, so the kernel reaches exactly zero at its ends
    // and 2 * halfWidth taps cover every phase.
    const double window = (besselI0(beta * std::sqrt(1.0 - u * u)) - 1.0) / (i0Beta - 1.0);
    const double x = 2.0 * cutoff * tau;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    return 2.0 * cutoff * sinc * window;
}

// sum of x[i] * (a[i] + alpha * b[i]): the tap row interpolated between two phases.
float interpolatedDot(const float* x, const float* a, const float* b, float alpha, int n) noexcept
{
    using Row = Eigen::Map<const Eigen::VectorXf>;
    const Row samples(x, n);
    return samples.dot(Row(a, n) + alpha * Row(b, n));
}
} // namespace

void ResamplingStage::configure(const Design& design)
{
    halfWidth = std::max(1, design.halfWidth);
    taps = 2 * halfWidth;
    phases = std::clamp(static_cast<int>(std::ceil(rowsPerCycle * 2.0 * design.cutoff)), 16, 1024);

    const double i0Beta = besselI0(design.beta);
    std::vector<double> row(static_cast<size_t>(taps));
    base.assign(static_cast<size_t>((phases + 1) * taps), 0.0f);
    for (int p = 0; p <= phases; ++p)
    {
        // Row p serves fractional positions near p / phases; tap t reads input
        // (whole position - halfWidth + 1 + t).
        const double phase = static_cast<double>(p) / phases;
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            row[static_cast<size_t>(t)] =
                windowedSinc(phase + halfWidth - 1 - t, design.cutoff, halfWidth, design.beta, i0Beta);
            sum += row[static_cast<size_t>(t)];
        }
        // Every phase passes DC at exactly unity.
        for (int t = 0; t < taps; ++t)
            base[static_cast<size_t>(p * taps + t)] = static_cast<float>(row[static_cast<size_t>(t)] / sum);
    }
    slope.assign(static_cast<size_t>(phases * taps), 0.0f);
    for (size_t i = 0; i < slope.size(); ++i)
        slope[i] = base[i + static_cast<size_t>(taps)] - base[i];

    stepWhole = static_cast<std::int64_t>(std::floor(design.step));
    stepFraction = design.step - static_cast<double>(stepWhole);
    position = static_cast<std::int64_t>(std::floor(design.firstPosition));
    fraction = design.firstPosition - static_cast<double>(position);

    // The history starts as the silence before input 0, back to the first output's oldest tap.
    pushed = 0;
    bufferStart = std::min<std::int64_t>(position - halfWidth + 1, 0);
    const auto capacity = static_cast<size_t>(2 * taps + std::max(design.maxPush, 1) + design.slack
                                              + (pushed - bufferStart));
    buffer.assign(capacity, 0.0f);
}

void ResamplingStage::push(const float* samples, int count) noexcept
{
    if (count <= 0)
        return;
    // Keep only what the next output still reads, at the front.
    const std::int64_t keepFrom = std::clamp(position - halfWidth + 1, bufferStart, pushed);
    const auto kept = static_cast<size_t>(pushed - keepFrom);
    if (keepFrom > bufferStart)
    {
        std::memmove(buffer.data(), buffer.data() + (keepFrom - bufferStart), kept * sizeof(float));
        bufferStart = keepFrom;
    }
    // Sized by configure for the most that can wait; clamp rather than write past the end.
    const auto room = buffer.size() - kept;
    assert(static_cast<size_t>(count) <= room);
    count = static_cast<int>(std::min(static_cast<size_t>(count), room));
    std::memcpy(buffer.data() + kept, samples, static_cast<size_t>(count) * sizeof(float));
    pushed += count;
}

float ResamplingStage::pull() noexcept
{
    float value = 0.0f;
    const std::int64_t first = position - halfWidth + 1;
    if (canPull() && first >= bufferStart)
    {
        const double scaled = fraction * phases;
        const int row = std::min(static_cast<int>(scaled), phases - 1);
        const auto alpha = static_cast<float>(scaled - row);
        value = interpolatedDot(buffer.data() + (first - bufferStart), base.data() + row * taps,
                                slope.data() + row * taps, alpha, taps);
    }
    else
    {
        assert(false && "pulled before the inputs arrived"); // the container's latency prevents it
    }

    position += stepWhole;
    fraction += stepFraction;
    if (fraction >= 1.0)
    {
        fraction -= 1.0;
        ++position;
    }
    return value;
}
} // namespace neural
