#include "tests/galdris_ui/FaceTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 kBody = 0xFF0B0E0C;
constexpr juce::uint32 kDarkBrass = 0xFF6F5320;

juce::String faceshot() { return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("quorvane-faceshot").getFullPathName(); }

// quorvane-faceshot --demo-library shows the tray over a generated library, read back at probe
// points of the design-size face (the tray's origin is at 20, 160).
TEST(TrayShot, TheDemoLibraryTrayIsWrittenAndReadBack)
{
    const juce::File home(quorvane_test::temporaryHome());
    const auto playingRow = juce::Colour(kBody).overlaidWith(juce::Colour(kDarkBrass).withAlpha(0.55f));
    const struct
    {
        const char* what;
        juce::StringArray arguments;
        juce::Point<int> probe;
        juce::Colour colour;
    } cases[] = {
        // Two rows of chips, then the packs: Brown Sound, Glass Cleans open, its playing Velloc Chime.
        { "the grouped captures", { "--open", "tray=0" }, { 20 + 6 + 298, 160 + 119 + 2 * 36 + 32 }, playingRow },
        // One row of chips, the playing cabinet first.
        { "the cabinets", { "--open", "tray=1" }, { 20 + 6 + 298, 160 + 94 + 32 }, playingRow },
        // Recent: Velloc Chime, loaded last, heads the flat list.
        { "the recent chip", { "--tray-chip", "recent" }, { 20 + 6 + 298, 160 + 119 + 32 }, playingRow },
        { "a search that matches nothing", { "--open", "tray=0", "--tray-search", "zither" }, { 20 + 6 + 298, 160 + 119 + 32 },
          juce::Colour(kBody) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto out = home.getChildFile("tray.png");
        out.deleteFile();
        juce::StringArray command { faceshot(), "--face", out.getFullPathName(), "--size", "380x752", "--demo-library" };
        command.addArray(c.arguments);
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(command));
        const auto output = child.readAllProcessOutput();
        ASSERT_EQ(child.getExitCode(), 0u) << output;
        EXPECT_FALSE(output.contains("quorvane-faceshot:")) << output;
        const auto image = juce::ImageFileFormat::loadFrom(out);
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.getWidth(), 380);
        const auto pixel = image.getPixelAt(c.probe.x, c.probe.y);
        EXPECT_TRUE(galdris_ui_test::nearColour(pixel, c.colour.getRed(), c.colour.getGreen(), c.colour.getBlue(), 3))
            << pixel.toDisplayString(true) << " for " << c.colour.toDisplayString(true);
        out.deleteFile();
    }
}
} // namespace
