#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace platform
{
// One CPUID query: the four result registers of a leaf, or false when the instruction or the
// leaf is not available.
using CpuidLeaf = bool (*)(std::uint32_t leaf, std::array<std::uint32_t, 4>& eaxEbxEcxEdx);

// The processor's brand string (CPUID leaves 0x80000002 to 0x80000004), trimmed; empty when
// the highest extended leaf is below 0x80000004 or the processor has no CPUID.
juce::String cpuBrand();

// The same over a given query, so tests can stand in for the processor.
juce::String cpuBrandFrom(CpuidLeaf query);
} // namespace platform
