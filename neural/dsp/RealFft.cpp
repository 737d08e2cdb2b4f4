/*
 * Wraps FFTW's single-precision real transforms of one fixed even size, unscaled both ways:
 * forward then inverse at size 8 returns the input times 8. The constructor makes an aligned and
 * an unaligned plan for each direction, and each call picks one by the alignment of its buffers.
 * Planning and plan destruction share one lock; transforms take none.
 */
#include "neural/dsp/RealFft.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include <fftw3.h>

namespace neural
{
namespace
{
// FFTW's planner keeps global state, so one mutex serves every RealFft rather than one each.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

RealFft::RealFft(int size) : length(size)
{
    if (size < 2 || (size % 2) != 0)
        throw std::invalid_argument("RealFft size must be even and at least 2");

    std::lock_guard<std::mutex> guard(plannerLock());
    auto* time = fftwf_alloc_real(static_cast<size_t>(size));
    auto* freq = fftwf_alloc_complex(static_cast<size_t>(bins()));
    inverseScratch = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(static_cast<size_t>(bins())));

    // FFTW_UNALIGNED plans take any buffers but no vector code; the others need buffers with
    // the planning buffers' alignment, which the new-array execute functions require.
    // FFTW_ESTIMATE keeps planning quick and deterministic.
    if (time != nullptr && freq != nullptr)
    {
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        forwardPlan = fftwf_plan_dft_r2c_1d(size, time, freq, flags);
        inversePlan = fftwf_plan_dft_c2r_1d(size, freq, time, flags);
        forwardSimdPlan = fftwf_plan_dft_r2c_1d(size, time, freq, FFTW_ESTIMATE);
        inverseSimdPlan = fftwf_plan_dft_c2r_1d(size, freq, time, FFTW_ESTIMATE);
    }
    // The plans outlive these buffers because every execute call passes its own arrays.
    fftwf_free(time);
    fftwf_free(freq);

    if (forwardPlan == nullptr || inversePlan == nullptr || forwardSimdPlan == nullptr
        || inverseSimdPlan == nullptr || inverseScratch == nullptr)
    {
        // A throwing constructor never runs the destructor, so whatever was made is released here,
        // with the planner lock still held.
        for (void* plan : {forwardPlan, inversePlan, forwardSimdPlan, inverseSimdPlan})
            if (plan != nullptr)
                fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
        fftwf_free(inverseScratch);
        throw std::runtime_error("FFTW could not make a plan");
    }
}

RealFft::~RealFft()
{
    std::lock_guard<std::mutex> guard(plannerLock());
    for (void* plan : {forwardPlan, inversePlan, forwardSimdPlan, inverseSimdPlan})
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(inverseScratch);
}

bool RealFft::isSimdAligned(const void* buffer)
{
    // FFTW's own test: the same alignment as its allocator gives.
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(buffer))) == 0;
}

void RealFft::forward(const float* time, std::complex<float>* freq) const
{
    // The new-array execute functions are thread-safe and never allocate.
    const void* plan = isSimdAligned(time) && isSimdAligned(freq) ? forwardSimdPlan : forwardPlan;
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(const_cast<void*>(plan)), const_cast<float*>(time),
                          reinterpret_cast<fftwf_complex*>(freq));
}

void RealFft::inverse(const std::complex<float>* freq, float* time) const
{
    // FFTW's complex-to-real transform overwrites its input, so it runs on a copy and freq stays
    // intact. The scratch belongs to the object: two threads must not call inverse on one instance
    // at once, although it is const.
    std::memcpy(inverseScratch, freq, sizeof(std::complex<float>) * static_cast<size_t>(bins()));
    // The scratch comes from FFTW's allocator, so only time decides the plan.
    const void* plan = isSimdAligned(time) ? inverseSimdPlan : inversePlan;
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(const_cast<void*>(plan)),
                          reinterpret_cast<fftwf_complex*>(inverseScratch), time);
}
} // namespace neural
