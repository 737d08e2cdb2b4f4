#pragma once

#include <complex>
#include <cstddef>

namespace neural
{
// A single-precision real FFT of one fixed size over FFTW. The plans are made in the
// constructor and destroyed in the destructor, off the audio thread and behind one
// process-wide lock (FFTW's planner is not thread-safe); forward and inverse execute the
// plans on caller buffers and allocate nothing, so they are real-time safe.
class RealFft
{
public:
    explicit RealFft(int size); // size >= 2, even
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int size() const { return length; }
    int bins() const { return length / 2 + 1; }

    // time: size() floats in; freq: bins() values out.
    void forward(const float* time, std::complex<float>* freq) const;

    // freq: bins() values in (left intact); time: size() floats out, NOT scaled by 1/size().
    void inverse(const std::complex<float>* freq, float* time) const;

private:
    int length;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    // c2r transforms overwrite their input, so inverse() works on this copy.
    std::complex<float>* inverseScratch = nullptr;
};
} // namespace neural
