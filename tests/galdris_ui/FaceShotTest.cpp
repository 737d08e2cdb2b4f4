/*
 * Runs the quorvane-faceshot program for two sheets and checks that the PNG has twice the sheet's
 * size and the expected colours at chosen points. A sheet name it does not know must end in exit
 * code 2.
 */
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
struct Probe
{
    int x, y; // in sheet units, before the doubling
    juce::uint32 argb;
    int tolerance; // per channel, for gradients and blending
    const char* what;
};

// Compares red, green and blue separately and ignores alpha. The 8-bit channels promote to int, so
// a negative difference does not wrap.
bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
        && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

TEST(FaceShot, SheetsAreWrittenAtScaleTwo)
{
    const struct
    {
        const char* sheet;
        int width, height; // the sheet's size, doubled
        std::vector<Probe> probes;
    } cases[] = {
        { "looks", 1040, 720, {} }, // the 520 x 360 sheet
        // Four columns of 148 x 70 plates, 14 apart, each under a 14-high caption: 662 x 406.
        { "plates", 1324, 812,
          {
              { 24, 68, 0xFFEEE8D6, 20, "ivory inside the first plate" },
              { 169, 63, 0xFF17281F, 2, "ground between the first two plates" },
              { 186, 264, 0xFF77746B, 20, "the switched-off plate under its veil" },
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sheet);
        const auto out = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                             .getChildFile(juce::String(c.sheet) + ".png");
        out.deleteFile(); // a stale sheet must not pass for a fresh one
        juce::ChildProcess tool;
        // Passing the arguments as an array keeps a path with spaces in one piece.
        ASSERT_TRUE(tool.start(juce::StringArray { QUORVANE_BIN_DIR "/quorvane-faceshot", "--sheet", c.sheet, out.getFullPathName() }));
        // False after two minutes, so a hung program fails the test.
        ASSERT_TRUE(tool.waitForProcessToFinish(120000));
        ASSERT_EQ(tool.getExitCode(), 0u);
        const auto image = juce::ImageFileFormat::loadFrom(out);
        // loadFrom gives an invalid image when the file is missing or cannot be decoded.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        for (const auto& probe : c.probes)
        {
            // Point (169, 63) is read at pixel (338, 126). With margins of 14 the first plate
            // spans x 14 to 162 and the second starts at 176, so 169 is the middle of the gap.
            const auto pixel = image.getPixelAt(2 * probe.x, 2 * probe.y);
            EXPECT_TRUE(near(pixel, juce::Colour(probe.argb), probe.tolerance))
                << probe.what << ": " << pixel.toDisplayString(false);
        }
    }

    const auto out = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("nothing.png");
    juce::ChildProcess wrong;
    ASSERT_TRUE(wrong.start(juce::StringArray { QUORVANE_BIN_DIR "/quorvane-faceshot", "--sheet", "nothing", out.getFullPathName() }));
    ASSERT_TRUE(wrong.waitForProcessToFinish(60000));
    EXPECT_EQ(wrong.getExitCode(), 2u);
}
} // namespace
