#include "neural/AidaKernels.h"

#include <algorithm>
#include <cstring>

// The kernel bodies are written once over GCC vector types; each is inlined into a baseline
// wrapper and into one compiled for AVX2+FMA, so the same source serves both.
#pragma GCC diagnostic ignored "-Wpsabi"

#define AIDA_INLINE inline __attribute__((always_inline))

namespace neural::aida
{
namespace
{
using Vec = float __attribute__((vector_size(32)));
using UVec = unsigned __attribute__((vector_size(32)));
static_assert(sizeof(Vec) == kAidaLanes * sizeof(float));

AIDA_INLINE Vec load(const float* p)
{
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

AIDA_INLINE void store(float* p, Vec v) { std::memcpy(p, &v, sizeof v); }

AIDA_INLINE Vec splat(float s)
{
    Vec v{};
    v[0] = s;
    return __builtin_shufflevector(v, v, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Cephes-style exp: range reduction by ln 2 and a degree-5 polynomial, about 1e-7 relative
// error. The argument is clamped so that 2^n stays a normal float. Adding 1.5 · 2^23 rounds
// x · log2(e) to an integer n (round-to-nearest, the default mode) and leaves n in the low
// mantissa bits, from which 2^n is built without a float-to-int conversion.
AIDA_INLINE Vec expOf(Vec x)
{
    constexpr float kRoundingShift = 12582912.0f; // 1.5 · 2^23
    x = x < -87.0f ? splat(-87.0f) : x;
    x = x > 88.0f ? splat(88.0f) : x;
    const Vec shifted = x * 1.44269504088896341f + kRoundingShift;
    const Vec n = shifted - kRoundingShift;
    x = x - n * 0.693359375f;
    x = x - n * -2.12194440e-4f;
    Vec y = splat(1.9875691500e-4f);
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * (x * x) + x + 1.0f;
    // The shift's own exponent bits fall off the top of the 32-bit word.
    const UVec bits = (reinterpret_cast<const UVec&>(shifted) + 127u) << 23;
    return y * reinterpret_cast<const Vec&>(bits);
}

AIDA_INLINE Vec sigmoidOf(Vec x) { return 1.0f / (1.0f + expOf(-x)); }

// tanh(x) = 1 − 2 / (exp(2x) + 1); its absolute error stays near 1e-7 all the way down to 0,
// and the clamped exp gives exactly ±1 at the far ends.
AIDA_INLINE Vec tanhOf(Vec x) { return 1.0f - 2.0f / (expOf(x + x) + 1.0f); }

// Adds the rows of one block, weighted by its vector, to the accumulators of one tile. With
// two phases even and odd rows feed separate accumulators, so that enough multiply-adds are
// in flight to hide their latency; the baseline build has too few registers for that.
template <int Width, int Phases>
AIDA_INLINE void addRows(const RowBlock& block, int cols, int c, Vec (&even)[Width], Vec (&odd)[Width])
{
    constexpr int L = kAidaLanes;
    const float* row = block.matrix + c;
    int r = 0;
    if constexpr (Phases == 2)
        for (; r + 2 <= block.rows; r += 2, row += 2 * cols)
        {
            const Vec xa = splat(block.x[r]);
            const Vec xb = splat(block.x[r + 1]);
            for (int v = 0; v < Width; ++v)
            {
                even[v] += load(row + v * L) * xa;
                odd[v] += load(row + cols + v * L) * xb;
            }
        }
    for (; r < block.rows; ++r, row += cols)
    {
        const Vec xa = splat(block.x[r]);
        for (int v = 0; v < Width; ++v)
            even[v] += load(row + v * L) * xa;
    }
}

template <int Width, int Phases>
AIDA_INLINE void productTile(const float* start, const RowBlock& first, const RowBlock& second, int cols, int c,
                             float* out)
{
    constexpr int L = kAidaLanes;
    Vec even[Width], odd[Width];
    for (int v = 0; v < Width; ++v)
    {
        even[v] = load(start + c + v * L);
        odd[v] = Vec{};
    }
    addRows<Width, Phases>(first, cols, c, even, odd);
    addRows<Width, Phases>(second, cols, c, even, odd);
    for (int v = 0; v < Width; ++v)
        store(out + c + v * L, even[v] + odd[v]);
}

template <int Phases>
AIDA_INLINE void productBody(const float* start, const RowBlock& first, const RowBlock& second, int cols, float* out)
{
    // A tile of 32 columns stays in registers across all rows of both blocks.
    int c = 0;
    for (; c + 4 * kAidaLanes <= cols; c += 4 * kAidaLanes)
        productTile<4, Phases>(start, first, second, cols, c, out);
    for (; c < cols; c += kAidaLanes)
        productTile<1, 2>(start, first, second, cols, c, out);
}

AIDA_INLINE void sigmoidBody(float* v, int n)
{
    for (int i = 0; i < n; i += kAidaLanes)
        store(v + i, sigmoidOf(load(v + i)));
}

AIDA_INLINE void tanhBody(float* v, int n)
{
    for (int i = 0; i < n; i += kAidaLanes)
        store(v + i, tanhOf(load(v + i)));
}

AIDA_INLINE void lstmBody(float* gates, float* cell, float* hidden, int w)
{
    // All gate activations first: they are independent of each other, so their long exp
    // chains overlap; only the final tanh(c) waits for the cell.
    for (int j = 0; j < 4 * w; j += kAidaLanes)
    {
        const Vec g = load(gates + j);
        store(gates + j, j >= 2 * w && j < 3 * w ? tanhOf(g) : sigmoidOf(g));
    }
    for (int j = 0; j < w; j += kAidaLanes)
    {
        const Vec c = load(gates + w + j) * load(cell + j) + load(gates + j) * load(gates + 2 * w + j);
        store(cell + j, c);
        store(hidden + j, load(gates + 3 * w + j) * tanhOf(c));
    }
}

AIDA_INLINE void gruBody(const float* xg, const float* hg, float* hidden, int w)
{
    for (int j = 0; j < w; j += kAidaLanes)
    {
        const Vec update = sigmoidOf(load(xg + j) + load(hg + j));
        const Vec resetGate = sigmoidOf(load(xg + w + j) + load(hg + w + j));
        const Vec candidate = tanhOf(load(xg + 2 * w + j) + resetGate * load(hg + 2 * w + j));
        const Vec h = load(hidden + j);
        store(hidden + j, update * h + (1.0f - update) * candidate);
    }
}

#define AIDA_KERNEL_SET(suffix, attributes, phases)                                                          \
    attributes void product##suffix(const float* start, const RowBlock& first, const RowBlock& second, int cols, \
                                    float* out)                                                      \
    {                                                                                                \
        productBody<phases>(start, first, second, cols, out);                                        \
    }                                                                                                \
    attributes void sigmoid##suffix(float* v, int n) { sigmoidBody(v, n); }                          \
    attributes void tanh##suffix(float* v, int n) { tanhBody(v, n); }                                \
    attributes void lstm##suffix(float* g, float* c, float* h, int w) { lstmBody(g, c, h, w); } \
    attributes void gru##suffix(const float* xg, const float* hg, float* h, int w) { gruBody(xg, hg, h, w); }

AIDA_KERNEL_SET(Baseline, , 1)
#if defined(__x86_64__) || defined(__i386__)
AIDA_KERNEL_SET(Avx2, __attribute__((target("avx2,fma"))), 2)
#endif

constexpr KernelSet kBaseline = {productBaseline, sigmoidBaseline, tanhBaseline,
                                 lstmBaseline,          gruBaseline,     "baseline"};
#if defined(__x86_64__) || defined(__i386__)
constexpr KernelSet kAvx2 = {productAvx2, sigmoidAvx2, tanhAvx2, lstmAvx2, gruAvx2, "avx2+fma"};
#endif

const KernelSet* detectAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &kAvx2;
#endif
    return nullptr;
}

// Chosen during static initialisation, before any network can exist.
const KernelSet* const kAvailableAvx2 = detectAvx2();
const KernelSet& kernels = kAvailableAvx2 != nullptr ? *kAvailableAvx2 : kBaseline;
} // namespace

void multiplyRows(const float* start, const RowBlock& first, const RowBlock& second, int cols, float* out) noexcept
{
    kernels.product(start, first, second, cols, out);
}

void sigmoidInPlace(float* values, int count) noexcept { kernels.sigmoid(values, count); }

void tanhInPlace(float* values, int count) noexcept { kernels.tanh(values, count); }

void lstmUpdate(float* gates, float* cell, float* hidden, int width) noexcept
{
    kernels.lstm(gates, cell, hidden, width);
}

void gruUpdate(const float* inputGates, const float* hiddenGates, float* hidden, int width) noexcept
{
    kernels.gru(inputGates, hiddenGates, hidden, width);
}

const KernelSet& activeKernels() noexcept { return kernels; }

const KernelSet& baselineKernels() noexcept { return kBaseline; }

const KernelSet* avx2Kernels() noexcept { return kAvailableAvx2; }

Buffer padGateColumns(const std::vector<float>& matrix, int rows, int gateCount, int units)
{
    const auto paddedUnits = static_cast<size_t>(aidaPadded(units));
    const auto width = static_cast<size_t>(gateCount) * static_cast<size_t>(units);
    Buffer padded(static_cast<size_t>(rows) * static_cast<size_t>(gateCount) * paddedUnits, 0.0f);
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r)
        for (size_t g = 0; g < static_cast<size_t>(gateCount); ++g)
            std::copy_n(matrix.begin() + static_cast<std::ptrdiff_t>(r * width + g * static_cast<size_t>(units)),
                        units,
                        padded.begin() + static_cast<std::ptrdiff_t>((r * static_cast<size_t>(gateCount) + g) * paddedUnits));
    return padded;
}
} // namespace neural::aida
