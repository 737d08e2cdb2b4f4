/*
 * Checks with tables how catalogue format names, slot keys and gear names become kinds, values,
 * stream lists and labels.
 */
#include "galdris/t3k/CatalogueFormats.h"

#include <gtest/gtest.h>

namespace
{
using galdris::t3k::StreamSpec;

TEST(CatalogueFormats, FormatKindsInAnyCase)
{
    const struct
    {
        const char* format;
        int kind;
    } cases[] = { { "nam", 1 }, { "NAM", 1 }, { "Aida-X", 1 }, { "aida-x", 1 }, { "ir", 2 }, { "IR", 2 },
                  { "", 0 }, { "aidax", 0 }, { "nam ", 0 } };
    // The whole name must match apart from case: "nam " with a blank and "aidax" without its
    // hyphen give 0.
    for (const auto& c : cases)
        EXPECT_EQ(galdris::t3k::formatKind(c.format), c.kind) << '"' << c.format << '"';
}

TEST(CatalogueFormats, PickByFormat)
{
    const struct
    {
        const char* format;
        int irValue;
        int picked;
    } cases[] = { { "NAM", 5, 1 }, { "ir", 5, 5 }, { "Ir", 0, 0 }, { "ir", -1, 2 }, { "aida-x", 5, 2 }, { "", 5, 2 } };
    // 1 comes back for nam and 2 for other formats. ir gives its own value, where 0 still counts,
    // but a negative one falls back to 2.
    for (const auto& c : cases)
        EXPECT_EQ(galdris::t3k::pickByFormat(c.format, 1, 2, c.irValue), c.picked) << c.format << " " << c.irValue;
}

TEST(CatalogueFormats, FormatsForASlot)
{
    const struct
    {
        bool captures;
        const char* key;
        std::vector<StreamSpec> streams;
    } cases[] = {
        { true, "ALL", { { "nam", "ALL", 2 }, { "aida-x", "ALL", -1 } } },
        { true, "all", { { "nam", "", 2 }, { "aida-x", "", -1 } } },
        { true, "", { { "nam", "", 2 }, { "aida-x", "", -1 } } },
        { true, "amp", { { "nam", "amp", 2 }, { "aida-x", "amp", -1 } } },
        { false, "amp", { { "ir", "", -1 } } },
    };
    // "ALL" in capitals is passed on as it is, while "all" becomes an empty key. A slot that isn't
    // for captures ignores its key.
    for (const auto& c : cases)
        EXPECT_EQ(galdris::t3k::formatsForSlot(c.captures, c.key), c.streams) << c.captures << " " << c.key;
}

TEST(CatalogueFormats, GearLabels)
{
    const struct
    {
        const char* gear;
        const char* label;
    } cases[] = { { "amp", "AMP" }, { "amp-cab", "AMP + CAB" }, { "pedal", "PEDAL" }, { "cab", "CAB" },
                  { "space", "SPACE" }, { "full-rig", "FULL RIG" }, { "bass-amp", "BASS AMP" },
                  { "Amp-Cab", "AMP CAB" }, { "", "" } };
    // "amp-cab" gets its plus sign only in lower case. "Amp-Cab" takes the general path: upper
    // case, with a blank for the hyphen.
    for (const auto& c : cases)
        EXPECT_EQ(galdris::t3k::gearLabel(c.gear), juce::String(c.label)) << c.gear;
}
} // namespace
