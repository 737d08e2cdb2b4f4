/*
 * Checks the real FFT against a directly summed DFT, then sends the spectrum back through the
 * inverse and compares the result with the original signal. Two shorter tests require that running
 * an already built plan allocates nothing and that the constructor throws for sizes 7 and 0.
 */
#include "neural/RealFft.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
TEST(RealFft, ForwardMatchesNaiveDftAndInverseRestoresTheSignal)
{
    for (int size : {2, 8, 100, 1024})
    {
        neural::RealFft fft(size);
        std::mt19937 random(static_cast<unsigned>(size));
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> time(static_cast<size_t>(size));
        for (auto& x : time)
            x = uniform(random);

        std::vector<std::complex<float>> freq(static_cast<size_t>(fft.bins()));
        fft.forward(time.data(), freq.data());
        for (int k = 0; k < fft.bins(); ++k)
        {
            // Starts at zero, since a default-constructed std::complex has both parts cleared.
            std::complex<double> expected;
            for (int n = 0; n < size; ++n)
                expected += static_cast<double>(time[static_cast<size_t>(n)])
                            * std::polar(1.0, -2.0 * M_PI * k * n / size);
            // The tolerance grows with the number of terms summed: 8e-4 at size 8, about 0.1 at
            // 1024.
            EXPECT_NEAR(freq[static_cast<size_t>(k)].real(), expected.real(), 1e-4 * size);
            EXPECT_NEAR(freq[static_cast<size_t>(k)].imag(), expected.imag(), 1e-4 * size);
        }

        const auto spectrum = freq;
        std::vector<float> back(time.size());
        fft.inverse(freq.data(), back.data());
        EXPECT_EQ(freq, spectrum) << "inverse must leave its input intact";
        // The inverse is not normalised: a round trip multiplies the signal by size, so the
        // division brings it back.
        for (int n = 0; n < size; ++n)
            EXPECT_NEAR(back[static_cast<size_t>(n)] / size, time[static_cast<size_t>(n)], 1e-5);
    }
}

TEST(RealFft, ExecutingAPlanAllocatesNothing)
{
    neural::RealFft fft(4096);
    // Plan and buffers are created before the guarded block, so only the two transforms are
    // measured.
    std::vector<float> time(4096, 0.25f);
    std::vector<std::complex<float>> freq(static_cast<size_t>(fft.bins()));
    EXPECT_NO_ALLOCATION({
        fft.forward(time.data(), freq.data());
        fft.inverse(freq.data(), time.data());
    });
}

TEST(RealFft, RefusesOddOrTinySizes)
{
    EXPECT_THROW(neural::RealFft(7), std::invalid_argument);
    EXPECT_THROW(neural::RealFft(0), std::invalid_argument);
}
} // namespace
