#include "neural/NeuralCpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace neural
{
namespace
{
NeuralCpu detect() noexcept
{
    NeuralCpu cpu;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &c, &d))
        return cpu;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool fma = (c & (1u << 12)) != 0;
    if (!osxsave)
        return cpu;
    // The instruction sets are only usable when the system saves their registers on a switch.
    unsigned xcrLow = 0, xcrHigh = 0;
    __asm__ volatile("xgetbv" : "=a"(xcrLow), "=d"(xcrHigh) : "c"(0));
    const bool ymmState = (xcrLow & 0x6u) == 0x6u;
    const bool zmmState = (xcrLow & 0xe6u) == 0xe6u; // plus the opmask and both upper ZMM halves
    __cpuid_count(7, 0, a, b, c, d);
    const bool avx2 = (b & (1u << 5)) != 0;
    const bool avx512 = (b & (1u << 16)) != 0 && (b & (1u << 17)) != 0 && (b & (1u << 30)) != 0
                        && (b & (1u << 31)) != 0;
    cpu.avx2Fma = ymmState && avx2 && fma;
    cpu.avx512 = cpu.avx2Fma && zmmState && avx512;
#endif
    return cpu;
}
} // namespace

const NeuralCpu& neuralCpu() noexcept
{
    static const NeuralCpu cpu = detect();
    return cpu;
}
} // namespace neural
