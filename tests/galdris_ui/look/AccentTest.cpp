/*
 * Checks how the palette environment variable becomes the three accent colours, and that it takes
 * effect without a restart. A list has to hold exactly three hex entries; with two or four, the
 * whole default set is used instead of a mix.
 */
#include "galdris_ui/look/Accent.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using Colours3 = std::array<juce::uint32, 3>;

TEST(FaceAccent, PaletteVariableGivesThreeColoursOrTheDefault)
{
    const Colours3 brass { 0xFFF0D596, 0xFFC39B46, 0xFF6F5320 };
    const Colours3 fallback { 0xFF8FD8B4, 0xFF3F9E77, 0xFF14493A };
    struct Case
    {
        const char* value; // null: unset
        Colours3 expected;
    };
    const Case cases[] = {
        { "FFF0D596, FFC39B46 ,FF6F5320", brass },
        { "0xFFF0D596,#FFC39B46,FF6F5320", brass },
        { "F0D596,C39B46,6F5320", { 0x00F0D596, 0x00C39B46, 0x006F5320 } }, // six digits: alpha 0
        { "FFF0D596,FFC39B46", fallback },
        { "FFF0D596,FFC39B46,FF6F5320,FF000000", fallback },
        { "", fallback },
        { nullptr, fallback },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        // Has to be a named object: a temporary would unset the variable again before the next
        // line reads it.
        const galdris_ui_test::ScopedVariable palette("TOVREL_GALDRIS_PALETTE", c.value);
        EXPECT_EQ(galdris_ui::paletteAccent().colours, c.expected);
    }
}

TEST(FaceAccent, PaletteIsReadOnEveryCall)
{
    {
        const galdris_ui_test::ScopedVariable palette("TOVREL_GALDRIS_PALETTE", "FF000001,FF000002,FF000003");
        EXPECT_EQ(galdris_ui::paletteAccent().colours[2], 0xFF000003u);
    }
    // The inner scope has unset the variable, so a cached palette would still give 0xFF000003
    // here.
    EXPECT_EQ(galdris_ui::paletteAccent().colours[2], 0xFF14493Au);
}
} // namespace
