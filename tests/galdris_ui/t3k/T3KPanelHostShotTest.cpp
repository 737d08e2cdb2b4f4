// The hosted face with the panel's hooks acting over the offline fixture, as a screenshot run
// starts it: the report lines on its standard output, then the face's picture with the tone page.
#include "tests/galdris_ui/t3k/T3KPanelHooksSupport.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ToolProcess.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

namespace
{
using namespace galdris_ui_test;

constexpr int kHostMs = quorvane_test::sanitizedOr(20000, 60000);

constexpr juce::uint32 kBody = 0xFF0B0E0C;
constexpr juce::uint32 kDarkBrass = 0xFF6F5320;

TEST(T3KPanelHostShot, TheHostedFacePrintsTheReportsAndWritesTheTonePage)
{
    const auto fixture = writeFixture();
    ASSERT_NE(fixture, juce::File());
    const auto shots = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("host-shots");
    ASSERT_TRUE(shots.createDirectory());
    const ScopedVariable variables[] = {
        { "TOVREL_SNAPSHOT_DIR", shots.getFullPathName().toRawUTF8() },
        { "TOVREL_SNAPSHOT_TICKS", "30" },
        { galdris::t3k::Session::fixtureVariable, fixture.getFullPathName().toRawUTF8() },
        { "TOVREL_GALDRIS_TRAY", "amp" },
        { "TOVREL_GALDRIS_T3K_VIEW", "details:42" },
        { "TOVREL_GALDRIS_T3K_PREVIEW", "keep" },
        { "TOVREL_GALDRIS_T3K_MODEL", "12,15" },
        { "TOVREL_GALDRIS_T3K_REPORT", "1" },
    };

    const auto host = tool_process::run(tool_process::toolPath("quorvane-faceshot"), { "--host", "--demo-library" }, kHostMs);
    ASSERT_FALSE(host.timedOut) << "the host quits after its snapshot";
    EXPECT_EQ(host.status, 0) << host.summary();
    const auto& output = host.out;

    // Nothing but the report lines, each in its format.
    EXPECT_EQ(reportLabels(output), (std::vector<std::string> { "start", "tapped 12 playing", "tapped 15 playing",
                                                                "before ADD", "after ADD" }))
        << output;
    const auto kept = reportAt(output, "after ADD");
    EXPECT_NE(kept.tap[3].find("[Glass Clean High.nam]"), std::string::npos) << kept.tap[3];
    EXPECT_EQ(kept.tap[7], "Glass Clean High.nam") << "the slot plays the kept file";

    // The face at twice the window's 404 x 800; model 15's row (the second, design y 498 to
    // 517) lit as the one playing, model 12's row above it dark.
    const auto picture = juce::ImageFileFormat::loadFrom(shots.getChildFile("galdris.png"));
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 808);
    EXPECT_EQ(picture.getHeight(), 1600);
    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha((juce::uint8) 140));
    const auto lit = picture.getPixelAt(500, 1015);
    EXPECT_TRUE(nearColour(lit, playingRow.getRed(), playingRow.getGreen(), playingRow.getBlue(), 4))
        << lit.toDisplayString(true) << " for " << playingRow.toDisplayString(true);
    const auto plain = picture.getPixelAt(500, 963);
    EXPECT_TRUE(nearColour(plain, 0x0B, 0x0E, 0x0C, 4)) << plain.toDisplayString(true);
}
} // namespace
