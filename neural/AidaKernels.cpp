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
using IVec = int __attribute__((vector_size(32)));
static_assert(sizeof(Vec) == kAidaLanes * sizeof(float));

AIDA_INLINE Vec load(const float* p)
{
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

AIDA_INLINE void store(float* p, Vec v) { std::memcpy(p, &v, sizeof v); }

AIDA_INLINE Vec splat(float s) { return Vec{} + s; }

// Cephes-style exp: range reduction by ln 2 and a degree-5 polynomial, about 1e-7 relative
// error. The argument is clamped so that 2^n stays a normal float.
AIDA_INLINE Vec expOf(Vec x)
{
    x = x < -87.0f ? splat(-87.0f) : x;
    x = x > 88.0f ? splat(88.0f) : x;
    const Vec scaled = x * 1.44269504088896341f + 0.5f;
    IVec n = __builtin_convertvector(scaled, IVec);
    Vec nf = __builtin_convertvector(n, Vec);
    const IVec roundedUp = nf > scaled; // truncation went up for negatives: floor instead
    n += roundedUp;
    nf = __builtin_convertvector(n, Vec);
    x = x - nf * 0.693359375f;
    x = x - nf * -2.12194440e-4f;
    Vec y = splat(1.9875691500e-4f);
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * (x * x) + x + 1.0f;
    const IVec bits = (n + 127) << 23;
    return y * reinterpret_cast<const Vec&>(bits);
}

AIDA_INLINE Vec sigmoidOf(Vec x) { return 1.0f / (1.0f + expOf(-x)); }

// tanh from exp(2|x|); its absolute error stays near 1e-7 all the way down to 0.
AIDA_INLINE Vec tanhOf(Vec x)
{
    const Vec magnitude = x < 0.0f ? -x : x;
    const Vec t = 1.0f - 2.0f / (expOf(magnitude + magnitude) + 1.0f);
    return x < 0.0f ? -t : t;
}

AIDA_INLINE void accumulateRowsBody(const float* matrix, int rows, int cols, const float* x, float* acc)
{
    constexpr int L = kAidaLanes;
    int c = 0;
    // Four accumulators per pass keep a 32-column tile in registers across all rows.
    for (; c + 4 * L <= cols; c += 4 * L)
    {
        Vec a0 = load(acc + c), a1 = load(acc + c + L), a2 = load(acc + c + 2 * L), a3 = load(acc + c + 3 * L);
        const float* row = matrix + c;
        for (int r = 0; r < rows; ++r, row += cols)
        {
            const Vec xr = splat(x[r]);
            a0 += load(row) * xr;
            a1 += load(row + L) * xr;
            a2 += load(row + 2 * L) * xr;
            a3 += load(row + 3 * L) * xr;
        }
        store(acc + c, a0);
        store(acc + c + L, a1);
        store(acc + c + 2 * L, a2);
        store(acc + c + 3 * L, a3);
    }
    for (; c < cols; c += L)
    {
        Vec a = load(acc + c);
        const float* row = matrix + c;
        for (int r = 0; r < rows; ++r, row += cols)
            a += load(row) * splat(x[r]);
        store(acc + c, a);
    }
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

AIDA_INLINE void lstmBody(const float* gates, float* cell, float* hidden, int w)
{
    for (int j = 0; j < w; j += kAidaLanes)
    {
        const Vec input = sigmoidOf(load(gates + j));
        const Vec forget = sigmoidOf(load(gates + w + j));
        const Vec candidate = tanhOf(load(gates + 2 * w + j));
        const Vec output = sigmoidOf(load(gates + 3 * w + j));
        const Vec c = forget * load(cell + j) + input * candidate;
        store(cell + j, c);
        store(hidden + j, output * tanhOf(c));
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

#define AIDA_KERNEL_SET(suffix, attributes)                                                          \
    attributes void accumulateRows##suffix(const float* m, int rows, int cols, const float* x, float* acc) \
    {                                                                                                \
        accumulateRowsBody(m, rows, cols, x, acc);                                                   \
    }                                                                                                \
    attributes void sigmoid##suffix(float* v, int n) { sigmoidBody(v, n); }                          \
    attributes void tanh##suffix(float* v, int n) { tanhBody(v, n); }                                \
    attributes void lstm##suffix(const float* g, float* c, float* h, int w) { lstmBody(g, c, h, w); } \
    attributes void gru##suffix(const float* xg, const float* hg, float* h, int w) { gruBody(xg, hg, h, w); }

AIDA_KERNEL_SET(Baseline, )
#if defined(__x86_64__) || defined(__i386__)
AIDA_KERNEL_SET(Avx2, __attribute__((target("avx2,fma"))))
#endif

struct KernelTable
{
    void (*accumulateRows)(const float*, int, int, const float*, float*);
    void (*sigmoid)(float*, int);
    void (*tanh)(float*, int);
    void (*lstm)(const float*, float*, float*, int);
    void (*gru)(const float*, const float*, float*, int);
    const char* flavour;
};

KernelTable chooseKernels()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return {accumulateRowsAvx2, sigmoidAvx2, tanhAvx2, lstmAvx2, gruAvx2, "avx2+fma"};
#endif
    return {accumulateRowsBaseline, sigmoidBaseline, tanhBaseline, lstmBaseline, gruBaseline, "baseline"};
}

// Chosen during static initialisation, before any network can exist.
const KernelTable kernels = chooseKernels();
} // namespace

void accumulateRows(const float* matrix, int rows, int cols, const float* x, float* acc) noexcept
{
    kernels.accumulateRows(matrix, rows, cols, x, acc);
}

void sigmoidInPlace(float* values, int count) noexcept { kernels.sigmoid(values, count); }

void tanhInPlace(float* values, int count) noexcept { kernels.tanh(values, count); }

void lstmUpdate(const float* gates, float* cell, float* hidden, int width) noexcept
{
    kernels.lstm(gates, cell, hidden, width);
}

void gruUpdate(const float* inputGates, const float* hiddenGates, float* hidden, int width) noexcept
{
    kernels.gru(inputGates, hiddenGates, hidden, width);
}

const char* kernelFlavour() noexcept { return kernels.flavour; }

std::vector<float> padGateColumns(const std::vector<float>& matrix, int rows, int gateCount, int units)
{
    const auto paddedUnits = static_cast<size_t>(aidaPadded(units));
    const auto width = static_cast<size_t>(gateCount) * static_cast<size_t>(units);
    std::vector<float> padded(static_cast<size_t>(rows) * static_cast<size_t>(gateCount) * paddedUnits, 0.0f);
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r)
        for (size_t g = 0; g < static_cast<size_t>(gateCount); ++g)
            std::copy_n(matrix.begin() + static_cast<std::ptrdiff_t>(r * width + g * static_cast<size_t>(units)),
                        units,
                        padded.begin() + static_cast<std::ptrdiff_t>((r * static_cast<size_t>(gateCount) + g) * paddedUnits));
    return padded;
}
} // namespace neural::aida
