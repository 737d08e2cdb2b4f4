/*
 * Measures what the resampling container does to sound when the code inside it only copies, for
 * pairs of inner and outer sample rates. Sine tones at the outer rate go through the container in
 * blocks, and an FFT of the output gives the level of the tone and of the other bins below the
 * pass edge. Each tone lies exactly on a bin, so what appears in the others was added by the
 * conversion. The container is reset once for each pair and then runs on from tone to tone.
 */
#include "neural/dsp/RealFft.h"
#include "neural/dsp/ResamplingContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numeric>
#include <vector>

namespace
{
struct RatePair
{
    double inner;
    double outer;
};

// Each pair of rates appears in both directions, as converting up and converting down first put
// different demands on the filters.
constexpr RatePair pairs[] = {{48000, 44100}, {44100, 48000}, {96000, 48000}, {48000, 96000},
                              {48000, 88200}, {88200, 48000}, {48000, 192000}, {192000, 48000}};

void throughIdentity(neural::ResamplingContainer& container, const std::vector<float>& input,
                     std::vector<float>& output, int block)
{
    // Copies the n samples it is handed, a count that belongs to the inner rate and need not equal
    // the block length outside.
    auto identity = [](float** in, float** out, int n) { std::copy(in[0], in[0] + n, out[0]); };
    for (size_t offset = 0; offset < input.size(); offset += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), input.size() - offset));
        // process takes non-const pointers; the cast only serves that signature.
        float* in = const_cast<float*>(input.data()) + offset;
        float* out = output.data() + offset;
        container.process(&in, &out, n, identity);
    }
}

// The conversion is periodic over 1 / gcd(rates) seconds; an analysis window of whole periods
// puts the tone and every image and alias of it exactly on a bin, so a plain DFT reads them
// without leakage.
int analysisLength(const RatePair& rates)
{
    const long g = std::gcd(static_cast<long>(rates.inner), static_cast<long>(rates.outer));
    // For 48000 inside and 44100 outside the divisor is 300, which gives a period of 147 samples.
    // The loop then stops at 8232, the first even multiple of 147 that is not below 8192. The
    // length must be even because RealFft refuses odd sizes.
    const long period = static_cast<long>(rates.outer) / g;
    long length = period;
    while (length < 8192 || length % 2 != 0)
        length += period;
    return static_cast<int>(length);
}

TEST(ResamplingContainer, PassbandIsFlatAndNothingFoldsBelowThePassEdge)
{
    for (const auto& rates : pairs)
    {
        const int length = analysisLength(rates);
        const double bin = rates.outer / length;
        // 90 % of the lower of the two Nyquist frequencies: 19845 Hz if the lower rate is 44100.
        const double passEdge = 0.9 * std::min(rates.inner, rates.outer) / 2.0;
        neural::RealFft fft(length);
        neural::ResamplingContainer container(rates.inner);
        container.reset(rates.outer, 512);
        // Tones follow one another through one container; the warm-up covers each switch.
        const int warmUp = 4096;
        std::vector<float> input(static_cast<size_t>(warmUp + length));
        std::vector<float> output(input.size());
        std::vector<std::complex<float>> spectrum(static_cast<size_t>(fft.bins()));
        double worstGainDb = 0.0;
        // Matches the floor of 1e-15 used below, which is -300 dB and keeps the logarithm away
        // from zero.
        double worstSpurDb = -300.0;
        for (int tone = 1; tone <= 24; ++tone)
        {
            // Rounds down to a whole bin, so the highest tone stays at or below the pass edge.
            // With a length of 8232 at 44100 and 48000, the 24 tones run from bin 154 to bin 3704.
            const int toneBin = static_cast<int>(std::floor(passEdge * tone / 24.0 / bin));
            const double frequency = toneBin * bin;
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rates.outer));
            throughIdentity(container, input, output, 512);
            fft.forward(output.data() + warmUp, spectrum.data());

            // A sine of amplitude 1 gives a bin of length / 2, so this factor makes an unchanged
            // tone read 1.0, or 0 dB.
            const double gain = 2.0 * std::abs(spectrum[static_cast<size_t>(toneBin)]) / length;
            worstGainDb = std::max(worstGainDb, std::abs(20.0 * std::log10(gain)));
            // Starts at 0 Hz, so a constant offset counts as a spur too; bins from the pass edge
            // upwards are not judged.
            for (int k = 0; k * bin < passEdge; ++k)
                if (k != toneBin)
                {
                    const double level = 2.0 * std::abs(spectrum[static_cast<size_t>(k)]) / length;
                    worstSpurDb = std::max(worstSpurDb, 20.0 * std::log10(std::max(level, 1e-15)));
                }
        }
        std::printf("inner %.0f outer %.0f: passband deviation %.4f dB, worst spur %.1f dB\n",
                    rates.inner, rates.outer, worstGainDb, worstSpurDb);
        // 0.05 dB is a gain error of about 0.6 %, and -90 dB below is about 0.00003 of the tone's
        // amplitude.
        EXPECT_LE(worstGainDb, 0.05) << rates.inner << " -> " << rates.outer;
        EXPECT_LE(worstSpurDb, -90.0) << rates.inner << " -> " << rates.outer;
    }
}
} // namespace
