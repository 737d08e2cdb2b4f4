/*
 * Runs the quorvane-faceshot tool twice on the same tone page, once with a model tapped and once
 * without, and compares one pixel of the two pictures. The fixture is written and its path put in
 * the environment before the runs, and both pictures are held in memory before anything about them
 * is asserted.
 */
#include "galdris/t3k/Session.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/galdris_ui/t3k/TonePageSupport.h"
#include "tests/support/TempHome.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr juce::uint32 kBody = 0xFF0B0E0C;
constexpr juce::uint32 kDarkBrass = 0xFF6F5320;

// quorvane-faceshot over the offline fixture: a tone page, with and without a model previewed
// first. The first model row of the 404 × 800 face lies at y 472 to 491.
TEST(ToneShot, TheTonePageIsWrittenWithTheTappedModelPlaying)
{
    const auto fixture = galdris_ui_test::writeFixture();
    ASSERT_NE(fixture, juce::File());
    ::setenv(galdris::t3k::Session::fixtureVariable, fixture.getFullPathName().toRawUTF8(), 1);
    const juce::File home(quorvane_test::temporaryHome());
    const auto shoot = [&](const std::vector<std::string>& extra) {
        const auto out = home.getChildFile("tone.png");
        // Both runs write the same file, so a run that fails to write must not leave the previous
        // picture to be loaded.
        out.deleteFile();
        std::vector<std::string> command { "--face", out.getFullPathName().toStdString(), "--demo-library", "--open", "tray=0",
                                           "--t3k", "details:101" };
        command.insert(command.end(), extra.begin(), extra.end());
        const auto shot = tool_process::run(tool_process::toolPath("quorvane-faceshot"), command);
        EXPECT_EQ(shot.status, 0) << shot.summary();
        EXPECT_EQ(shot.printed().find("quorvane-faceshot:"), std::string::npos) << shot.summary();
        return juce::ImageFileFormat::loadFrom(out);
    };
    const auto tapped = shoot({ "--t3k-tap", "5001" });
    const auto untouched = shoot({});
    ::unsetenv(galdris::t3k::Session::fixtureVariable);
    // Asserted after the variable is unset, because a failed ASSERT returns at once and would
    // leave it set for later tests.
    ASSERT_TRUE(tapped.isValid());
    ASSERT_TRUE(untouched.isValid());

    // Dark brass at alpha 140 of 255, about 55 percent, over the body colour: red goes from 11
    // towards 111 and ends near 66, green near 52 and blue near 23. That is far outside the
    // tolerance of 4 around the plain body.
    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha((juce::uint8) 140));
    const auto lit = tapped.getPixelAt(250, 474);
    EXPECT_TRUE(galdris_ui_test::nearColour(lit, playingRow.getRed(), playingRow.getGreen(), playingRow.getBlue(), 4))
        << lit.toDisplayString(true) << " for " << playingRow.toDisplayString(true);
    // The same pixel without the tap must be bare body colour, which ties the tint to the playing
    // model.
    const auto plain = untouched.getPixelAt(250, 474);
    EXPECT_TRUE(galdris_ui_test::nearColour(plain, 0x0B, 0x0E, 0x0C, 4)) << plain.toDisplayString(true);
}
} // namespace
