/*
 * Checks how the processor's brand string is put together from its extended leaves, first with a
 * fake processor and then against what the kernel reports. The fake answers leaf queries from
 * static data that each case sets before the call.
 */
#include "platform/system/CpuBrand.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A processor whose extended leaves the test chooses.
struct FakeProcessor
{
    // The state is static because leaf is passed as a plain function pointer, which can carry no
    // object with it.
    static inline std::uint32_t highestExtendedLeaf = 0;
    static inline char brand[48] {};

    static bool leaf(std::uint32_t leafNumber, std::array<std::uint32_t, 4>& regs)
    {
        if (leafNumber == 0x80000000u)
        {
            regs = { highestExtendedLeaf, 0, 0, 0 };
            return true;
        }
        if (leafNumber < 0x80000002u || leafNumber > highestExtendedLeaf)
            return false;
        // Each leaf yields 16 of the 48 bytes: leaf 0x80000003 copies bytes 16 to 31.
        std::memcpy(regs.data(), brand + 16 * (leafNumber - 0x80000002u), 16);
        return true;
    }
};

TEST(CpuBrand, TrimmedBrandStringWhenTheLeavesExistElseEmpty)
{
    struct Case
    {
        std::uint32_t highestLeaf;
        const char* raw;
        const char* expected;
    };
    // 0x80000004 is the last leaf the brand needs, so one less gives an empty result. The second
    // text fills all 48 bytes and leaves no terminating zero, so the reader must stop by length.
    const Case cases[] = {
        { 0x80000008u, "       Tovrel Test CPU @ 3.00GHz   ", "Tovrel Test CPU @ 3.00GHz" },
        { 0x80000004u, "Exactly Forty-Eight Characters Of Brand Name....", "Exactly Forty-Eight Characters Of Brand Name...." },
        { 0x80000003u, "Too Old To Say", "" },
        { 0, "", "" },
    };
    for (const auto& c : cases)
    {
        FakeProcessor::highestExtendedLeaf = c.highestLeaf;
        std::memset(FakeProcessor::brand, 0, sizeof(FakeProcessor::brand));
        std::memcpy(FakeProcessor::brand, c.raw, std::min(std::strlen(c.raw), sizeof(FakeProcessor::brand)));
        EXPECT_EQ(platform::cpuBrandFrom(&FakeProcessor::leaf), c.expected) << c.raw;
    }
    EXPECT_EQ(platform::cpuBrandFrom(nullptr), "");
}

TEST(CpuBrand, MatchesTheKernelsModelName)
{
    const auto cpuinfo = juce::File("/proc/cpuinfo").loadFileAsString();
    // Only the first processor's line is used, however many the file lists.
    const auto line = cpuinfo.fromFirstOccurrenceOf("model name", false, false).upToFirstOccurrenceOf("\n", false, false);
    ASSERT_TRUE(line.contains(":")) << "no model name in /proc/cpuinfo";
    EXPECT_EQ(platform::cpuBrand(), line.fromFirstOccurrenceOf(":", false, false).trim());
}
} // namespace
