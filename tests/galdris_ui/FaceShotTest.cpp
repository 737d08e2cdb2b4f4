#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

namespace
{
TEST(FaceShot, LooksSheetIsWrittenAtScaleTwo)
{
    const auto out = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("looks.png");
    juce::ChildProcess tool;
    ASSERT_TRUE(tool.start(juce::StringArray { QUORVANE_BIN_DIR "/quorvane-faceshot", "--sheet", "looks", out.getFullPathName() }));
    ASSERT_TRUE(tool.waitForProcessToFinish(120000));
    ASSERT_EQ(tool.getExitCode(), 0u);
    const auto image = juce::ImageFileFormat::loadFrom(out);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1040); // the 520 x 360 sheet, doubled
    EXPECT_EQ(image.getHeight(), 720);

    juce::ChildProcess wrong;
    ASSERT_TRUE(wrong.start(juce::StringArray { QUORVANE_BIN_DIR "/quorvane-faceshot", "--sheet", "nothing", out.getFullPathName() }));
    ASSERT_TRUE(wrong.waitForProcessToFinish(60000));
    EXPECT_EQ(wrong.getExitCode(), 2u);
}
} // namespace
