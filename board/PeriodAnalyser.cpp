/*
 * Estimates the period of the newest stretch of a signal held in a SampleRing. findPeriod copies a
 * window from the ring, gets its autocorrelation through the FFT, normalises it by the energy of
 * the overlapping parts, and picks among the peaks of the result. The work buffers are sized in
 * prepare and reused by each call, so one analyser can serve only one call at a time.
 */
#include "board/PeriodAnalyser.h"

#include <algorithm>
#include <cmath>

void SampleRing::prepare(int size)
{
    data.assign(static_cast<std::size_t>(std::max(1, size)), 0.0f);
    // Works as a wrap only for a power of two: size 8 gives mask 7, and sample 9 lands in slot 1.
    mask = static_cast<std::uint64_t>(data.size() - 1);
    count = 0;
}

void SampleRing::clear()
{
    std::fill(data.begin(), data.end(), 0.0f);
    count = 0;
}

void SampleRing::copyLatest(float* destination, int n) const noexcept
{
    n = std::clamp(n, 0, size());
    const auto first = static_cast<std::int64_t>(count) - n;
    for (int i = 0; i < n; ++i)
    {
        const std::int64_t index = first + i;
        destination[i] = index < 0 ? 0.0f : data[static_cast<std::size_t>(static_cast<std::uint64_t>(index) & mask)];
    }
}

double SampleRing::rms(int n) const noexcept
{
    n = std::min(n, size());
    if (n < 1)
        return 0.0;
    const auto first = static_cast<std::int64_t>(count) - n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const std::int64_t index = first + i;
        if (index >= 0)
        {
            const double x = data[static_cast<std::size_t>(static_cast<std::uint64_t>(index) & mask)];
            sum += x * x;
        }
    }
    return std::sqrt(sum / n);
}

// A positive offset leans towards c. With a = 0.8, b = 1.0, c = 0.9 the result is -0.05 / -0.3,
// about 0.17. Three points on a line have no vertex and give 0.
double parabolicOffset(double a, double b, double c) noexcept
{
    const double den = a - 2.0 * b + c;
    if (std::abs(den) < 1e-18)
        return 0.0;
    return std::clamp((a - c) * 0.5 / den, -0.5, 0.5);
}

void PeriodAnalyser::prepare(int length, int wantedLag)
{
    windowLength = std::max(1, length);
    // Keeps at least 16 overlapping samples at the longest lag; a window of 16 or fewer leaves no
    // lags, and findPeriod then finds nothing.
    lagLimit = std::max(0, std::min(windowLength - 16, wantedLag));
    int size = 2;
    // A window of 2048 with 858 lags needs 2907 points, so the size becomes 4096.
    while (size < windowLength + 1 + lagLimit)
        size *= 2;
    fft = std::make_unique<neural::RealFft>(size);
    window.assign(static_cast<std::size_t>(windowLength), 0.0f);
    padded.assign(static_cast<std::size_t>(size), 0.0f);
    spectrum.assign(static_cast<std::size_t>(fft->bins()), {});
    correlation.assign(static_cast<std::size_t>(lagLimit + 2), 0.0f);
    nsdf.assign(static_cast<std::size_t>(lagLimit + 2), 0.0f);
}

void PeriodAnalyser::autocorrelate(const float* x, float* r) noexcept
{
    // Zero-padded to at least n + 1 + maxLag, the circular correlation equals the linear
    // one for every lag we read.
    std::copy(x, x + windowLength, padded.begin());
    std::fill(padded.begin() + windowLength, padded.end(), 0.0f);
    fft->forward(padded.data(), spectrum.data());
    // The inverse transform of the power spectrum is the autocorrelation, which costs far less
    // than summing products for each lag.
    for (auto& bin : spectrum)
        bin = { std::norm(bin), 0.0f };
    fft->inverse(spectrum.data(), padded.data());
    const float scale = 1.0f / static_cast<float>(fft->size());
    for (int tau = 0; tau <= lagLimit; ++tau)
        r[tau] = padded[static_cast<std::size_t>(tau)] * scale;
}

PeriodEstimate PeriodAnalyser::findPeriod(const SampleRing& ring, int minLag) noexcept
{
    PeriodEstimate result;
    if (! fft || lagLimit < 2)
        return result;

    const float* x = window.data();
    const int n = windowLength;
    ring.copyLatest(window.data(), n);

    double energy = 0.0;
    for (int j = 0; j < n; ++j)
        energy += static_cast<double>(x[j]) * x[j];
    // Written as a negated comparison so that a NaN energy is turned away as well as silence.
    if (! (energy >= 1e-20) || ! std::isfinite(energy))
        return result;

    autocorrelate(x, correlation.data());

    // m is the energy of the two overlapping parts. Going one lag further drops one sample from
    // each end, so it is updated by subtraction instead of being summed again.
    double m = 2.0 * energy;
    nsdf[0] = static_cast<float>(2.0 * correlation[0] / m);
    for (int tau = 1; tau <= lagLimit; ++tau)
    {
        const double older = x[tau - 1];
        const double newer = x[n - tau];
        m -= older * older + newer * newer;
        const float value = m > 1e-20 ? static_cast<float>(2.0 * correlation[static_cast<std::size_t>(tau)] / m) : 0.0f;
        // Samples near the float limit overflow the transform; a NaN here would stall the
        // peak walk below, which must always move on.
        nsdf[static_cast<std::size_t>(tau)] = std::isfinite(value) ? value : 0.0f;
    }
    nsdf[static_cast<std::size_t>(lagLimit + 1)] = 0.0f;

    // The lobe around lag 0 is no period.
    int tau = 1;
    while (tau <= lagLimit && nsdf[static_cast<std::size_t>(tau)] > 0.0f)
        ++tau;
    if (tau > lagLimit)
        return result;

    int keyCount = 0;
    // Each positive lobe offers its highest point as one candidate, so candidates come out in
    // order of rising period.
    while (keyCount < maxKeyMaxima)
    {
        while (tau <= lagLimit && nsdf[static_cast<std::size_t>(tau)] <= 0.0f)
            ++tau;
        if (tau > lagLimit)
            break;
        int best = tau;
        while (tau <= lagLimit && nsdf[static_cast<std::size_t>(tau)] > 0.0f)
        {
            if (nsdf[static_cast<std::size_t>(tau)] > nsdf[static_cast<std::size_t>(best)])
                best = tau;
            ++tau;
        }
        // A maximum this close to the last lag may still be climbing, and its right-hand neighbour
        // may be the filler zero, so the search ends.
        if (best >= lagLimit - 1)
            break;
        if (best >= minLag - 1 && best >= 1)
        {
            const double a = nsdf[static_cast<std::size_t>(best - 1)];
            const double b = nsdf[static_cast<std::size_t>(best)];
            const double c = nsdf[static_cast<std::size_t>(best + 1)];
            const double delta = parabolicOffset(a, b, c);
            keyPeriods[static_cast<std::size_t>(keyCount)] = best + delta;
            // Height of the parabola at its vertex, not at the whole lag.
            keyValues[static_cast<std::size_t>(keyCount)] = b - (a - c) * 0.25 * delta;
            ++keyCount;
        }
    }
    if (keyCount == 0)
        return result;

    double highest = keyValues[0];
    for (int k = 1; k < keyCount; ++k)
        highest = std::max(highest, keyValues[static_cast<std::size_t>(k)]);
    // The first peak near the best one wins, because multiples of the true period peak about as
    // high. With a best of 0.98 the bar is 0.911 under the default rules.
    const double threshold = peakRules.peakThreshold * std::max(0.0, highest);
    int chosen = 0;
    while (chosen < keyCount - 1 && ! (keyValues[static_cast<std::size_t>(chosen)] >= threshold))
        ++chosen;

    // A peak at twice the period wins only when it is clearly clearer.
    const double chosenPeriod = keyPeriods[static_cast<std::size_t>(chosen)];
    const double chosenValue = keyValues[static_cast<std::size_t>(chosen)];
    // With the default rules, a chosen peak of 0.94 loses to one of 0.98 at twice its period,
    // since that exceeds 0.97 and reaches 0.95. Periods rise with k, so a ratio of 2.06 ends the
    // search.
    for (int k = chosen + 1; k < keyCount; ++k)
    {
        const double ratio = keyPeriods[static_cast<std::size_t>(k)] / chosenPeriod;
        if (ratio >= 2.06)
            break;
        if (ratio > 1.94)
        {
            const double value = keyValues[static_cast<std::size_t>(k)];
            if (value > chosenValue + peakRules.octaveMargin && value >= peakRules.octaveMinClarity)
                chosen = k;
            break;
        }
    }

    result.found = true;
    result.period = keyPeriods[static_cast<std::size_t>(chosen)];
    // Interpolation can lift a peak slightly above 1.
    result.clarity = std::clamp(keyValues[static_cast<std::size_t>(chosen)], 0.0, 1.0);
    return result;
}
