#pragma once

#include "neural/dsp/RealFft.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

// The recent past of one signal: a power-of-two float ring and a count of samples ever
// written; sample number i lives at i & mask.
class SampleRing
{
public:
    void prepare(int size); // size: a power of two; allocates, then clears
    void clear();

    void write(float x) noexcept
    {
        data[static_cast<std::size_t>(count & mask)] = x;
        ++count;
    }

    int size() const noexcept { return static_cast<int>(data.size()); }
    std::uint64_t written() const noexcept { return count; }

    // The newest n samples (n <= size()), oldest first; samples older than the first one
    // ever written read as 0.
    void copyLatest(float* destination, int n) const noexcept;

    // Root mean square of the newest n positions (n limited to size()); positions before
    // the first sample count as 0 but are counted. n < 1 gives 0.
    double rms(int n) const noexcept;

private:
    std::vector<float> data;
    std::uint64_t mask = 0;
    std::uint64_t count = 0;
};

struct PeriodEstimate
{
    bool found = false;
    double period = 0.0; // in samples of the analysed signal (seconds where a caller says so)
    double clarity = 0.0;
};

// Vertex of the parabola through (-1, a), (0, b), (1, c), limited to half a sample.
double parabolicOffset(double a, double b, double c) noexcept;

// The McLeod normalised square difference over one window of a ring, with key-maximum
// selection and an octave check.
class PeriodAnalyser
{
public:
    struct PeakRules
    {
        double peakThreshold = 0.93;
        double octaveMargin = 0.03;
        double octaveMinClarity = 0.95;
    };

    // Message thread: sizes the window, the lags and the FFT.
    void prepare(int windowLength, int wantedLag);
    void setPeakRules(const PeakRules& rules) noexcept { peakRules = rules; }

    // Audio thread; allocates nothing.
    PeriodEstimate findPeriod(const SampleRing& ring, int minLag) noexcept;

    // r(tau) for tau = 0..maxLag() of the n() samples at x, the linear autocorrelation
    // (r(0) is the energy), by the FFT. Allocates nothing.
    void autocorrelate(const float* x, float* r) noexcept;

    int n() const noexcept { return windowLength; }
    int maxLag() const noexcept { return lagLimit; }
    int fftSize() const noexcept { return fft ? fft->size() : 0; }

    static constexpr int maxKeyMaxima = 96;

private:
    int windowLength = 0;
    int lagLimit = 0;
    PeakRules peakRules;
    std::unique_ptr<neural::RealFft> fft;
    std::vector<float> window;
    std::vector<float> padded;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> correlation;
    std::vector<float> nsdf;
    std::array<double, maxKeyMaxima> keyPeriods {};
    std::array<double, maxKeyMaxima> keyValues {};
};
