/*
 * Designs a symmetric low-pass by trial and measurement, then runs it sample by sample. The design
 * step derives the pass edge, estimates a length and lengthens the filter until its measured
 * response meets both targets or the length limit is passed. Filtering keeps a doubled history so
 * that each output is one contiguous dot product over folded halves. Design and clearing replace
 * the vectors that filtering reads, so they must not overlap with it.
 */
#include "galdris/dsp/FirLowpass.h"

#include "neural/dsp/ResamplingWindow.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>

namespace galdris
{
namespace
{
constexpr double kaiserBeta = 10.61226; // 105 dB by Kaiser's formula
constexpr double targetAttenuationDb = 105.0;
constexpr double targetRippleDb = 0.001;
constexpr int largestTapCount = 8191;
constexpr int measuredFrequencies = 2048; // intervals: 2049 points per band

// The cutoff lies midway between the edges, in cycles per sample. The count must be odd and at
// least 3, so that a centre tap exists and middle is not zero. Dividing by the sum gives a gain of
// exactly 1 at 0 Hz, up to rounding.
std::vector<float> windowedSincTaps(int count, double passEdge, double stopEdge, double rate)
{
    const double cutoff = (passEdge + stopEdge) / 2.0 / rate;
    const int middle = (count - 1) / 2;
    const double i0Beta = neural::besselI0(kaiserBeta);
    std::vector<double> h(static_cast<size_t>(count));
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const int m = i - middle;
        const double ideal = m == 0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * m) / (M_PI * m);
        const double ratio = static_cast<double>(m) / middle;
        const double window = neural::besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / i0Beta;
        h[static_cast<size_t>(i)] = ideal * window;
        sum += h[static_cast<size_t>(i)];
    }
    std::vector<float> taps(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        taps[static_cast<size_t>(i)] = static_cast<float>(h[static_cast<size_t>(i)] / sum);
    return taps;
}

// The zero-phase amplitude taps[M] + sum over j of 2 taps[M - j] cos(j w), summed by
// Clenshaw's recurrence so that a measurement costs no cosines per tap.
double zeroPhaseAmplitude(const std::vector<double>& cosineCoefficients, double omega)
{
    const double c = std::cos(omega);
    double next = 0.0;
    double afterNext = 0.0;
    for (size_t j = cosineCoefficients.size() - 1; j >= 1; --j)
    {
        const double current = cosineCoefficients[j] + 2.0 * c * next - afterNext;
        afterNext = next;
        next = current;
    }
    return cosineCoefficients[0] + c * next - afterNext;
}

// Folds the symmetric taps into cosine coefficients and samples both bands evenly, edges included.
// With a stop edge of 20 kHz at 48 kHz, k = 1024 looks at 22 kHz. The floor of 1e-30 keeps the
// logarithms finite.
void measure(FirLowpass& filter)
{
    const int middle = static_cast<int>(filter.taps.size() - 1) / 2;
    std::vector<double> coefficients(static_cast<size_t>(middle + 1));
    coefficients[0] = filter.taps[static_cast<size_t>(middle)];
    for (int j = 1; j <= middle; ++j)
        coefficients[static_cast<size_t>(j)] = 2.0 * filter.taps[static_cast<size_t>(middle - j)];

    const double toOmega = 2.0 * M_PI / filter.rate;
    double stopPeak = 0.0;
    double ripple = 0.0;
    for (int k = 0; k <= measuredFrequencies; ++k)
    {
        const double fraction = static_cast<double>(k) / measuredFrequencies;
        const double stop = filter.stopEdge + (filter.rate / 2.0 - filter.stopEdge) * fraction;
        stopPeak = std::max(stopPeak, std::abs(zeroPhaseAmplitude(coefficients, stop * toOmega)));
        const double pass = filter.passEdge * fraction;
        const double gain = std::abs(zeroPhaseAmplitude(coefficients, pass * toOmega));
        ripple = std::max(ripple, std::abs(20.0 * std::log10(std::max(gain, 1e-30))));
    }
    filter.attenuationDb = -20.0 * std::log10(std::max(stopPeak, 1e-30));
    filter.rippleDb = ripple;
}
} // namespace

void FirLowpass::design(double sampleRate, double stopEdgeHz)
{
    rate = sampleRate;
    stopEdge = stopEdgeHz;
    passEdge = std::min(stopEdge - 2050.0, 20000.0);
    // Written as a negated comparison so that a NaN edge also ends here.
    if (!(passEdge > 0.0))
    {
        // Model rates of about 4.1 kHz and below: no passband to keep, and the growth loop
        // below would not converge before 8191 taps.
        clear();
        return;
    }

    // Kaiser's length formula, where 97 is 105 - 8. Edges of 20 and 24 kHz at 96 kHz give 163,
    // which the next line turns into 165; an even estimate of 162 would become 163. The result is
    // odd in either case, and steps of 2 keep it so.
    auto count = static_cast<int>(std::ceil(97.0 / ((stopEdge - passEdge) * 2.0 * M_PI / rate * 2.285)));
    count = (count + 1) | 1;
    for (;;)
    {
        taps = windowedSincTaps(count, passEdge, stopEdge, rate);
        measure(*this);
        // Past the limit the last filter is kept even if it misses a target. As 8191 itself does
        // not end the loop, the longest possible result has 8193 taps when growth passes through
        // the limit.
        if ((attenuationDb >= targetAttenuationDb && rippleDb <= targetRippleDb) || count > largestTapCount)
            break;
        count += 2;
    }
    history.assign(2 * taps.size(), 0.0f);
    position = 0;
}

void FirLowpass::clear()
{
    taps.clear();
    history.clear();
    position = 0;
}

// The output lags the input by (N - 1) / 2 samples. Equal outer taps let each pair of inputs be
// added first, which halves the multiplications.
void FirLowpass::process(float* samples, int n) noexcept
{
    if (taps.empty())
        return;
    using Segment = Eigen::Map<const Eigen::VectorXf>;
    const int count = static_cast<int>(taps.size());
    const int middle = (count - 1) / 2;
    const Segment halfTaps(taps.data(), middle);
    const float centreTap = taps[static_cast<size_t>(middle)];
    for (int i = 0; i < n; ++i)
    {
        // Written twice, the last N inputs always lie contiguous at history[position + 1 ..
        // position + N], oldest first.
        history[static_cast<size_t>(position + count)] = samples[i];
        history[static_cast<size_t>(position)] = samples[i];
        // With N = 5 and position 4 the input goes to slots 9 and 4, and the window covers 5 to 9
        // with the newest sample last. Position then wraps to 0, whose upper copy is slot 5, the
        // oldest.
        const float* window = history.data() + position + 1;
        // Symmetric taps: pair the j-th oldest with the j-th newest input.
        const Segment oldest(window, middle);
        const Segment newest(window + count - middle, middle);
        samples[i] = halfTaps.dot(oldest + newest.reverse()) + centreTap * window[middle];
        position = position + 1 == count ? 0 : position + 1;
    }
}
} // namespace galdris
