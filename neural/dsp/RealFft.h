#pragma once

#include <complex>
#include <cstddef>
#include <new>
#include <vector>

namespace neural
{
// A single-precision real FFT of one fixed size over FFTW. The plans are made in the
// constructor and destroyed in the destructor, off the audio thread and behind one
// process-wide lock (FFTW's planner is not thread-safe); forward and inverse execute the
// plans on caller buffers and allocate nothing, so they are real-time safe.
//
// Any buffers work. Buffers that are both SIMD-aligned (see FftAllocator) run on plans
// that use FFTW's vector code, which is several times faster at large sizes.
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

    // Whether a buffer is aligned for the vector plans.
    static bool isSimdAligned(const void* buffer);

private:
    int length;
    void* forwardPlan = nullptr;  // any alignment
    void* inversePlan = nullptr;
    void* forwardSimdPlan = nullptr; // both buffers SIMD-aligned
    void* inverseSimdPlan = nullptr;
    // c2r transforms overwrite their input, so inverse() works on this (aligned) copy.
    std::complex<float>* inverseScratch = nullptr;
};

// Allocates with an alignment that suits every vector plan FFTW may choose.
template <typename T>
struct FftAllocator
{
    using value_type = T;
    static constexpr std::align_val_t alignment{64};

    FftAllocator() = default;
    template <typename U>
    FftAllocator(const FftAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }

    template <typename U>
    bool operator==(const FftAllocator<U>&) const noexcept
    {
        return true;
    }
};

using FftFloats = std::vector<float, FftAllocator<float>>;
using FftBins = std::vector<std::complex<float>, FftAllocator<std::complex<float>>>;
} // namespace neural
