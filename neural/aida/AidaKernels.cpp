#include "neural/aida/AidaKernels.h"

#include "neural/NeuralCpu.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// The kernel bodies are written once over GCC vector types of 4, 8 or 16 floats; the baseline
// build runs them on 4-float vectors, the AVX2+FMA build (compiled for that target only) on
// 8-float ones, the AVX-512 build on 16-float ones, and the processor's support picks one at
// start-up.
#pragma GCC diagnostic ignored "-Wpsabi"

#define AIDA_INLINE inline __attribute__((always_inline))

namespace neural::aida
{
namespace
{
template <int Lanes>
struct Vector
{
    typedef float Float __attribute__((vector_size(4 * Lanes)));
    typedef unsigned Bits __attribute__((vector_size(4 * Lanes)));
};

template <class V>
constexpr int lanesOf = static_cast<int>(sizeof(V) / sizeof(float));

template <class V>
using BitsOf = typename Vector<lanesOf<V>>::Bits;

// The vectors a kernel finishes a length with: lengths are multiples of 8, so the 16-float
// build ends on 8-float vectors; the others never need to.
template <class V>
using HalfOf = typename Vector<(lanesOf<V> > 8 ? 8 : lanesOf<V>)>::Float;

template <class V>
AIDA_INLINE V load(const float* p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
AIDA_INLINE void store(float* p, V v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class V>
AIDA_INLINE V splat(float s)
{
    V v{};
    v[0] = s;
    if constexpr (lanesOf<V> == 4)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0);
    else if constexpr (lanesOf<V> == 8)
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
    else
        return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Cephes-style exp: range reduction by ln 2 and a degree-5 polynomial, about 1e-7 relative
// error. The argument is clamped so that 2^n stays a normal float. Adding 1.5 · 2^23 rounds
// x · log2(e) to an integer n (round-to-nearest, the default mode) and leaves n in the low
// mantissa bits, from which 2^n is built without a float-to-int conversion.
template <class V>
AIDA_INLINE V expOf(V x)
{
    constexpr float kRoundingShift = 12582912.0f; // 1.5 · 2^23
    x = x < -87.0f ? splat<V>(-87.0f) : x;
    x = x > 88.0f ? splat<V>(88.0f) : x;
    const V shifted = x * 1.44269504088896341f + kRoundingShift;
    const V n = shifted - kRoundingShift;
    x = x - n * 0.693359375f;
    x = x - n * -2.12194440e-4f;
    V y = splat<V>(1.9875691500e-4f);
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * (x * x) + x + 1.0f;
    // The shift's own exponent bits fall off the top of the 32-bit word.
    const BitsOf<V> bits = (__builtin_bit_cast(BitsOf<V>, shifted) + 127u) << 23;
    return y * __builtin_bit_cast(V, bits);
}

template <class V>
AIDA_INLINE V sigmoidOf(V x)
{
    return 1.0f / (1.0f + expOf(-x));
}

// tanh(x) = 1 − 2 / (exp(2x) + 1); its absolute error stays near 1e-7 all the way down to 0,
// and the clamped exp gives exactly ±1 at the far ends.
template <class V>
AIDA_INLINE V tanhOf(V x)
{
    return 1.0f - 2.0f / (expOf(x + x) + 1.0f);
}

// Adds the rows of one block, weighted by its vector, to the accumulators of one tile. Even
// and odd rows feed separate accumulators, so that enough multiply-adds are in flight to hide
// their latency.
template <class V, int Width>
AIDA_INLINE void addRows(const RowBlock& block, int cols, int c, V (&even)[Width], V (&odd)[Width])
{
    constexpr int L = lanesOf<V>;
    const float* row = block.matrix + c;
    int r = 0;
    for (; r + 2 <= block.rows; r += 2, row += 2 * cols)
    {
        const V xa = splat<V>(block.x[r]);
        const V xb = splat<V>(block.x[r + 1]);
        for (int v = 0; v < Width; ++v)
        {
            even[v] += load<V>(row + v * L) * xa;
            odd[v] += load<V>(row + cols + v * L) * xb;
        }
    }
    if (r < block.rows)
    {
        const V xa = splat<V>(block.x[r]);
        for (int v = 0; v < Width; ++v)
            even[v] += load<V>(row + v * L) * xa;
    }
}

template <class V, int Width>
AIDA_INLINE void productTile(const float* start, const RowBlock& first, const RowBlock& second, int cols, int c,
                             float* out)
{
    constexpr int L = lanesOf<V>;
    V even[Width], odd[Width];
    for (int v = 0; v < Width; ++v)
    {
        even[v] = load<V>(start + c + v * L);
        odd[v] = V{};
    }
    addRows<V, Width>(first, cols, c, even, odd);
    addRows<V, Width>(second, cols, c, even, odd);
    for (int v = 0; v < Width; ++v)
        store<V>(out + c + v * L, even[v] + odd[v]);
}

// Each body works on whole vectors from index i on and returns where it stopped.
template <class V>
AIDA_INLINE int productBody(const float* start, const RowBlock& first, const RowBlock& second, int cols, float* out,
                            int c)
{
    // A tile of four vectors stays in registers across all rows of both blocks.
    constexpr int L = lanesOf<V>;
    for (; c + 4 * L <= cols; c += 4 * L)
        productTile<V, 4>(start, first, second, cols, c, out);
    for (; c + L <= cols; c += L)
        productTile<V, 1>(start, first, second, cols, c, out);
    return c;
}

template <class V>
AIDA_INLINE int sigmoidBody(float* v, int n, int i)
{
    for (; i + lanesOf<V> <= n; i += lanesOf<V>)
        store<V>(v + i, sigmoidOf(load<V>(v + i)));
    return i;
}

template <class V>
AIDA_INLINE int tanhBody(float* v, int n, int i)
{
    for (; i + lanesOf<V> <= n; i += lanesOf<V>)
        store<V>(v + i, tanhOf(load<V>(v + i)));
    return i;
}

// All gate activations first: they are independent of each other, so their long exp chains
// overlap; only the final tanh(c) waits for the cell.
template <class V>
AIDA_INLINE void lstmGatesBody(float* gates, int w)
{
    sigmoidBody<HalfOf<V>>(gates, 2 * w, sigmoidBody<V>(gates, 2 * w, 0));
    tanhBody<HalfOf<V>>(gates + 2 * w, w, tanhBody<V>(gates + 2 * w, w, 0));
    sigmoidBody<HalfOf<V>>(gates + 3 * w, w, sigmoidBody<V>(gates + 3 * w, w, 0));
}

template <class V>
AIDA_INLINE int lstmCellBody(float* gates, float* cell, float* hidden, int w, int j)
{
    for (; j + lanesOf<V> <= w; j += lanesOf<V>)
    {
        const V c = load<V>(gates + w + j) * load<V>(cell + j) + load<V>(gates + j) * load<V>(gates + 2 * w + j);
        store<V>(cell + j, c);
        store<V>(hidden + j, load<V>(gates + 3 * w + j) * tanhOf(c));
    }
    return j;
}

template <class V>
AIDA_INLINE int gruBody(const float* xg, const float* hg, float* hidden, int w, int j)
{
    for (; j + lanesOf<V> <= w; j += lanesOf<V>)
    {
        const V update = sigmoidOf(load<V>(xg + j) + load<V>(hg + j));
        const V resetGate = sigmoidOf(load<V>(xg + w + j) + load<V>(hg + w + j));
        const V candidate = tanhOf(load<V>(xg + 2 * w + j) + resetGate * load<V>(hg + 2 * w + j));
        const V h = load<V>(hidden + j);
        store<V>(hidden + j, update * h + (1.0f - update) * candidate);
    }
    return j;
}

#define AIDA_KERNEL_SET(suffix, attributes, V)                                                          \
    attributes void product##suffix(const float* start, const RowBlock& first, const RowBlock& second, int cols, \
                                    float* out)                                                      \
    {                                                                                                \
        productBody<HalfOf<V>>(start, first, second, cols, out, productBody<V>(start, first, second, cols, out, 0)); \
    }                                                                                                \
    attributes void sigmoid##suffix(float* v, int n) { sigmoidBody<HalfOf<V>>(v, n, sigmoidBody<V>(v, n, 0)); } \
    attributes void tanh##suffix(float* v, int n) { tanhBody<HalfOf<V>>(v, n, tanhBody<V>(v, n, 0)); }         \
    attributes void lstm##suffix(float* g, float* c, float* h, int w)                                 \
    {                                                                                                \
        lstmGatesBody<V>(g, w);                                                                      \
        lstmCellBody<HalfOf<V>>(g, c, h, w, lstmCellBody<V>(g, c, h, w, 0));                         \
    }                                                                                                \
    attributes void gru##suffix(const float* xg, const float* hg, float* h, int w)                    \
    {                                                                                                \
        gruBody<HalfOf<V>>(xg, hg, h, w, gruBody<V>(xg, hg, h, w, 0));                               \
    }

AIDA_KERNEL_SET(Baseline, , Vector<4>::Float)
#if defined(__x86_64__) || defined(__i386__)
AIDA_KERNEL_SET(Avx2, __attribute__((target("avx2,fma"))), Vector<8>::Float)
AIDA_KERNEL_SET(Avx512, __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma"))), Vector<16>::Float)
#endif

constexpr KernelSet kBaseline = {productBaseline, sigmoidBaseline, tanhBaseline,
                                 lstmBaseline,          gruBaseline,     "baseline"};
#if defined(__x86_64__) || defined(__i386__)
constexpr KernelSet kAvx2 = {productAvx2, sigmoidAvx2, tanhAvx2, lstmAvx2, gruAvx2, "avx2+fma"};
constexpr KernelSet kAvx512 = {productAvx512, sigmoidAvx512, tanhAvx512, lstmAvx512, gruAvx512, "avx512"};
#endif

const KernelSet* detectAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    if (neuralCpu().avx2Fma)
        return &kAvx2;
#endif
    return nullptr;
}

const KernelSet* detectAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    if (neuralCpu().avx512)
        return &kAvx512;
#endif
    return nullptr;
}

const KernelSet* bestOf(const KernelSet* avx512, const KernelSet* avx2)
{
    return avx512 != nullptr ? avx512 : avx2 != nullptr ? avx2 : &kBaseline;
}

// The baseline set is in place from constant initialisation, so a network run from another
// file's static initialiser still finds valid kernels; start-up then switches to the best one.
// Relaxed is enough: the set only changes before audio starts.
std::atomic<const KernelSet*> kernels{&kBaseline};
[[maybe_unused]] const bool kernelsChosen = (kernels.store(bestOf(detectAvx512(), detectAvx2())), true);

const KernelSet& active() noexcept { return *kernels.load(std::memory_order_relaxed); }
} // namespace

void multiplyRows(const float* start, const RowBlock& first, const RowBlock& second, int cols, float* out) noexcept
{
    active().product(start, first, second, cols, out);
}

void sigmoidInPlace(float* values, int count) noexcept { active().sigmoid(values, count); }

void tanhInPlace(float* values, int count) noexcept { active().tanh(values, count); }

void lstmUpdate(float* gates, float* cell, float* hidden, int width) noexcept
{
    active().lstm(gates, cell, hidden, width);
}

void gruUpdate(const float* inputGates, const float* hiddenGates, float* hidden, int width) noexcept
{
    active().gru(inputGates, hiddenGates, hidden, width);
}

const KernelSet& activeKernels() noexcept { return active(); }

// Asked afresh, so that another file's static initialiser gets the right answer too.
const KernelSet& bestKernels() noexcept { return *bestOf(detectAvx512(), detectAvx2()); }

void useKernels(const KernelSet& set) noexcept { kernels.store(&set, std::memory_order_relaxed); }

const KernelSet& baselineKernels() noexcept { return kBaseline; }

const KernelSet* avx2Kernels() noexcept { return detectAvx2(); }

const KernelSet* avx512Kernels() noexcept { return detectAvx512(); }

Buffer padColumnBlocks(const std::vector<float>& matrix, int rows, int blocks, int units)
{
    const auto paddedUnits = static_cast<size_t>(aidaPadded(units));
    const auto width = static_cast<size_t>(blocks) * static_cast<size_t>(units);
    Buffer padded(static_cast<size_t>(rows) * static_cast<size_t>(blocks) * paddedUnits, 0.0f);
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r)
        for (size_t g = 0; g < static_cast<size_t>(blocks); ++g)
            std::copy_n(matrix.begin() + static_cast<std::ptrdiff_t>(r * width + g * static_cast<size_t>(units)),
                        units,
                        padded.begin() + static_cast<std::ptrdiff_t>((r * static_cast<size_t>(blocks) + g) * paddedUnits));
    return padded;
}
} // namespace neural::aida
