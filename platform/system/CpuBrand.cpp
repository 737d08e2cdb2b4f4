/*
 * Builds the processor's brand string from three CPUID leaves, asked through a function pointer so
 * that the assembly of the text does not depend on the processor.
 */
#include "platform/system/CpuBrand.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

namespace platform
{
namespace
{
bool processorLeaf([[maybe_unused]] std::uint32_t leaf, [[maybe_unused]] std::array<std::uint32_t, 4>& regs)
{
#if defined(__x86_64__) || defined(__i386__)
    // __get_cpuid refuses leaves above the processor's highest one of the same range.
    return __get_cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
#else
    return false;
#endif
}
} // namespace

juce::String cpuBrandFrom(CpuidLeaf query)
{
    constexpr std::uint32_t firstBrandLeaf = 0x80000002u;
    constexpr std::uint32_t lastBrandLeaf = 0x80000004u;

    std::array<std::uint32_t, 4> regs {};
    // Leaf 0x80000000 returns the highest extended leaf in its first register.
    if (query == nullptr || ! query(0x80000000u, regs) || regs[0] < lastBrandLeaf)
        return {};

    // Three leaves of 16 bytes, plus a closing zero that is never overwritten; leaf 0x80000003
    // lands at offset 16.
    char brand[49] {};
    for (std::uint32_t leaf = firstBrandLeaf; leaf <= lastBrandLeaf; ++leaf)
    {
        if (! query(leaf, regs))
            return {};
        std::memcpy(brand + 16 * (leaf - firstBrandLeaf), regs.data(), 16);
    }
    return juce::String::fromUTF8(brand).trim();
}

juce::String cpuBrand() { return cpuBrandFrom(&processorLeaf); }
} // namespace platform
