#include "neural/nam/NamKernels.h"

#include "neural/NeuralCpu.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#define NAM_KERNELS_X86 1
#include <immintrin.h>
#else
#define NAM_KERNELS_X86 0
#endif

namespace neural
{
#if NAM_KERNELS_X86
// ---- Baseline x86-64: SSE2, four lanes, no FMA ----
namespace kernels_sse2
{
using V = __m128;
constexpr int VL = 4;
#define VLOAD(p) _mm_loadu_ps(p)
#define VSTORE(p, v) _mm_storeu_ps((p), (v))
#define VSET1(x) _mm_set1_ps(x)
#define VADD(a, b) _mm_add_ps((a), (b))
#define VSUB(a, b) _mm_sub_ps((a), (b))
#define VMUL(a, b) _mm_mul_ps((a), (b))
#define VDIV(a, b) _mm_div_ps((a), (b))
// Rounds twice, after the product and after the sum, so low bits can differ from the sets with a
// fused multiply-add.
#define VFMA(a, b, c) _mm_add_ps(_mm_mul_ps((a), (b)), (c))
// minps and maxps return the second operand when either is NaN, so operand order matters to
// callers.
#define VMIN(a, b) _mm_min_ps((a), (b))
#define VMAX(a, b) _mm_max_ps((a), (b))
#define VLT(a, b) _mm_cmplt_ps((a), (b))
// m must be all ones or all zeros in each lane, as VLT produces; a is taken where it is ones.
#define VSELECT(m, a, b) _mm_or_ps(_mm_and_ps((m), (a)), _mm_andnot_ps((m), (b)))
// -0.0f has only the sign bit set, so and-not clears the sign and nothing else.
#define VABS(a) _mm_andnot_ps(_mm_set1_ps(-0.0f), (a))
#define VAND(a, b) _mm_and_ps((a), (b))
#define VOR(a, b) _mm_or_ps((a), (b))
// Goes through a 32-bit integer, so it holds only for values within int range.
#define VRINT(x) _mm_cvtepi32_ps(_mm_cvtps_epi32(x))
// Writes n + 127 straight into the exponent field: n = 3 gives 130 << 23, the bits of 8.0f. n must
// stay within -126 to 127 for a normal power of two.
#define VPOW2I(n) _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23))
#define KERNEL_NAME "baseline (SSE2)"
#include "neural/nam/NamKernelsBody.inc"
} // namespace kernels_sse2

// ---- AVX2 with FMA, eight lanes; only ever called after the processor said it has both ----
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace kernels_avx2
{
#include "neural/nam/NamVocabularyAvx2.inc"
#define KERNEL_NAME "AVX2/FMA"
#include "neural/nam/NamKernelsBody.inc"
} // namespace kernels_avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// ---- AVX-512 (F, VL, DQ, BW) with FMA, sixteen lanes; a last group of 8 rows runs on the
// 8-float vocabulary compiled for the same target ----
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma")
#endif
// GCC's AVX-512 headers start some results from a deliberately undefined register.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace kernels_avx512_rows8
{
#include "neural/nam/NamVocabularyAvx2.inc"
#define KERNEL_NAME "AVX-512 rows of 8"
#include "neural/nam/NamKernelsBody.inc"
} // namespace kernels_avx512_rows8

namespace kernels_avx512
{
using V = __m512;
constexpr int VL = 16;
#define VLOAD(p) _mm512_loadu_ps(p)
#define VSTORE(p, v) _mm512_storeu_ps((p), (v))
#define VSET1(x) _mm512_set1_ps(x)
#define VADD(a, b) _mm512_add_ps((a), (b))
#define VSUB(a, b) _mm512_sub_ps((a), (b))
#define VMUL(a, b) _mm512_mul_ps((a), (b))
#define VDIV(a, b) _mm512_div_ps((a), (b))
#define VFMA(a, b, c) _mm512_fmadd_ps((a), (b), (c))
#define VMIN(a, b) _mm512_min_ps((a), (b))
#define VMAX(a, b) _mm512_max_ps((a), (b))
// Yields one bit per lane in a mask register, not a vector, so the result suits VSELECT but not
// VAND or VOR. Comparisons with NaN are false.
#define VLT(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_LT_OQ)
// The blend takes its last operand where the bit is set, hence b before a.
#define VSELECT(m, a, b) _mm512_mask_blend_ps((m), (b), (a))
#define VABS(a) _mm512_andnot_ps(_mm512_set1_ps(-0.0f), (a))
#define VAND(a, b) _mm512_and_ps((a), (b))
#define VOR(a, b) _mm512_or_ps((a), (b))
// Rounds within the float format, so large values do not pass through an integer.
#define VRINT(x) _mm512_roundscale_ps((x), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)
#define VPOW2I(n)                                                                                  \
    _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(n), _mm512_set1_epi32(127)), 23))
#define KERNEL_NAME "AVX-512"
// The namespace named here must be compiled above, since the body is expanded at this point.
#define NAM_TAIL kernels_avx512_rows8
#include "neural/nam/NamKernelsBody.inc"
} // namespace kernels_avx512
#pragma GCC diagnostic pop
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace
{
const NamKernels& bestKernels() noexcept
{
    // Runs on the first call only, and the language guards that initialisation between threads.
    // The explicit reference return type matters: a deduced one would copy the table instead of
    // referring to the set's own.
    static const NamKernels& best = [] () -> const NamKernels& {
        if (neuralCpu().avx512)
            return kernels_avx512::kernelSet;
        // Tested after AVX-512, so a processor with both gets the wider set.
        if (neuralCpu().avx2Fma)
            return kernels_avx2::kernelSet;
        return kernels_sse2::kernelSet;
    }();
    return best;
}
} // namespace

bool namKernelsSupported(NamKernelPath path) noexcept
{
    switch (path)
    {
    case NamKernelPath::Avx2: return neuralCpu().avx2Fma;
    case NamKernelPath::Avx512: return neuralCpu().avx512;
    case NamKernelPath::Best:
    case NamKernelPath::Baseline: break;
    }
    return true;
}

const NamKernels& namKernels(NamKernelPath path)
{
    // Checked before any table is returned, so a caller cannot get functions whose instructions
    // this processor would fault on.
    if (!namKernelsSupported(path))
        throw std::invalid_argument("this processor does not run the requested kernel set");
    switch (path)
    {
    case NamKernelPath::Baseline: return kernels_sse2::kernelSet;
    case NamKernelPath::Avx2: return kernels_avx2::kernelSet;
    case NamKernelPath::Avx512: return kernels_avx512::kernelSet;
    // Leaves the switch for the run-time choice below.
    case NamKernelPath::Best: break;
    }
    return bestKernels();
}

#else
// ---- Other processors: one float per "vector"; the compiler may vectorise it itself ----
namespace kernels_scalar
{
using V = float;
constexpr int VL = 1;
inline float scalarMin(float a, float b) { return a < b ? a : b; } // b when either is NaN
inline float scalarMax(float a, float b) { return a > b ? a : b; }
inline float scalarAbs(float a) { return a < 0.0f ? -a : a; }
// Combines the bit patterns, not the values: or-ing 1.0f with -0.0f sets the sign bit and gives
// -1.0f.
inline float scalarBits(float a, float b, bool either)
{
    std::uint32_t x, y;
    // memcpy reads the bits without breaking the aliasing rules that a pointer cast would.
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    x = either ? (x | y) : (x & y);
    std::memcpy(&a, &x, 4);
    return a;
}
#define VLOAD(p) (*(p))
#define VSTORE(p, v) (*(p) = (v))
#define VSET1(x) (x)
#define VADD(a, b) ((a) + (b))
#define VSUB(a, b) ((a) - (b))
#define VMUL(a, b) ((a) * (b))
#define VDIV(a, b) ((a) / (b))
#define VFMA(a, b, c) ((a) * (b) + (c))
#define VMIN(a, b) scalarMin((a), (b))
#define VMAX(a, b) scalarMax((a), (b))
#define VLT(a, b) ((a) < (b))
#define VSELECT(m, a, b) ((m) ? (a) : (b))
#define VABS(a) scalarAbs(a)
#define VAND(a, b) scalarBits((a), (b), false)
#define VOR(a, b) scalarBits((a), (b), true)
#define VRINT(x) std::nearbyint(x)
// The cast truncates, so n must already be whole; 3.0f gives 8.0f.
#define VPOW2I(n) std::ldexp(1.0f, static_cast<int>(n))
#define KERNEL_NAME "portable"
#include "neural/nam/NamKernelsBody.inc"
} // namespace kernels_scalar

bool namKernelsSupported(NamKernelPath path) noexcept
{
    // The named x86 sets are refused here, which makes namKernels throw for them.
    return path == NamKernelPath::Best || path == NamKernelPath::Baseline;
}

const NamKernels& namKernels(NamKernelPath path)
{
    if (!namKernelsSupported(path))
        throw std::invalid_argument("this processor does not run the requested kernel set");
    return kernels_scalar::kernelSet;
}
#endif
} // namespace neural
