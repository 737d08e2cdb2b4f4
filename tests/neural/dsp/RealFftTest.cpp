/*
 * Compares the real FFT with a directly summed Fourier transform, then checks round trips, buffer
 * alignment, allocation and the sizes it refuses. Forward turns size real samples into bins()
 * complex values and inverse turns them back. Neither direction scales, so a round trip returns
 * the signal multiplied by size, and the tests divide by size before they compare.
 */
#include "neural/dsp/RealFft.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
TEST(RealFft, ForwardMatchesNaiveDftAndInverseRestoresTheSignal)
{
    // 2 is the smallest even size, and 100 covers a length that is not a power of two.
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
            std::complex<double> expected;
            // Sums x[n] * e^(-2πi * k * n / size) in double precision. Bin 0 is therefore the
            // plain sum of the samples.
            for (int n = 0; n < size; ++n)
                expected += static_cast<double>(time[static_cast<size_t>(n)])
                            * std::polar(1.0, -2.0 * M_PI * k * n / size);
            // A bin adds up size samples of at most 1, so the allowed error grows with the size:
            // about 0.1 for 1024.
            EXPECT_NEAR(freq[static_cast<size_t>(k)].real(), expected.real(), 1e-4 * size);
            EXPECT_NEAR(freq[static_cast<size_t>(k)].imag(), expected.imag(), 1e-4 * size);
        }

        // Copied before the inverse, because FFTW's complex-to-real transforms may overwrite their
        // input unless told otherwise.
        const auto spectrum = freq;
        std::vector<float> back(time.size());
        fft.inverse(freq.data(), back.data());
        EXPECT_EQ(freq, spectrum) << "inverse must leave its input intact";
        for (int n = 0; n < size; ++n)
            EXPECT_NEAR(back[static_cast<size_t>(n)] / size, time[static_cast<size_t>(n)], 1e-5);
    }
}

TEST(RealFft, ExecutingAPlanAllocatesNothing)
{
    // Constructed outside the guard, since only executing the transforms has to be free of
    // allocations.
    neural::RealFft fft(4096);
    std::vector<float> time(4096, 0.25f);
    std::vector<std::complex<float>> freq(static_cast<size_t>(fft.bins()));
    EXPECT_NO_ALLOCATION({
        fft.forward(time.data(), freq.data());
        fft.inverse(freq.data(), time.data());
    });
}

TEST(RealFft, AlignedAndMisalignedBuffersGiveTheSameTransform)
{
    // Aligned buffers run on FFTW's vector plans, others on the unaligned ones; both must agree.
    for (int size : {64, 2048, 8192})
    {
        neural::RealFft fft(size);
        const auto bins = static_cast<size_t>(fft.bins());
        neural::FftFloats alignedTime(static_cast<size_t>(size)), alignedBack(static_cast<size_t>(size));
        neural::FftBins alignedFreq(bins);
        // One element more than needed, so that the transform can start at data() + 1 and still
        // fit. This moves the start by 4 bytes for floats and by 8 for complex values.
        std::vector<float> shiftedTime(static_cast<size_t>(size) + 1), shiftedBack(static_cast<size_t>(size) + 1);
        std::vector<std::complex<float>> shiftedFreq(bins + 1);
        ASSERT_TRUE(neural::RealFft::isSimdAligned(alignedTime.data()));
        // Without this check the test could pass while both runs used aligned buffers, and would
        // then compare nothing.
        ASSERT_FALSE(neural::RealFft::isSimdAligned(shiftedTime.data() + 1));

        std::mt19937 random(static_cast<unsigned>(size));
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        for (int n = 0; n < size; ++n)
            alignedTime[static_cast<size_t>(n)] = shiftedTime[static_cast<size_t>(n) + 1] = uniform(random);

        fft.forward(alignedTime.data(), alignedFreq.data());
        fft.forward(shiftedTime.data() + 1, shiftedFreq.data() + 1);
        // The typical size of a bin for noise grows with the square root of the length, and the
        // tolerance grows with it: 8e-5 for 64 samples.
        for (size_t k = 0; k < bins; ++k)
            ASSERT_LT(std::abs(alignedFreq[k] - shiftedFreq[k + 1]), 1e-5f * std::sqrt(static_cast<float>(size))) << k;

        fft.inverse(alignedFreq.data(), alignedBack.data());
        // Starts from the same aligned spectrum as the line above, so this is the mixed case of an
        // aligned input and a misaligned output.
        fft.inverse(alignedFreq.data(), shiftedBack.data() + 1);
        for (size_t n = 0; n < static_cast<size_t>(size); ++n)
        {
            ASSERT_NEAR(alignedBack[n] / size, alignedTime[n], 1e-5f) << n;
            ASSERT_NEAR(shiftedBack[n + 1] / size, alignedTime[n], 1e-5f) << n;
        }
    }
}

TEST(RealFft, RefusesOddOrTinySizes)
{
    // One odd size and one that is even but too small.
    EXPECT_THROW(neural::RealFft(7), std::invalid_argument);
    EXPECT_THROW(neural::RealFft(0), std::invalid_argument);
}
} // namespace
