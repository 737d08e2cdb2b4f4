#include "galdris/t3k/Session.h"
#include "tests/session/OfflineFixture.h"
#include "tests/support/TempHome.h"
#include "tests/support/ToolProcess.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// quorvane-faceshot's TONE3000 browse view over the offline fixture, with the extra options.
juce::Image browseShot(const std::vector<std::string>& extra)
{
    const juce::File home(quorvane_test::temporaryHome());
    const auto out = home.getChildFile("browse.png");
    out.deleteFile();
    std::vector<std::string> command { "--face", out.getFullPathName().toStdString(), "--size", "380x752", "--demo-library",
                                       "--open", "tray=0", "--t3k", "browse" };
    command.insert(command.end(), extra.begin(), extra.end());
    const auto shot = tool_process::run(tool_process::toolPath("quorvane-faceshot"), command);
    EXPECT_EQ(shot.status, 0) << shot.summary();
    return juce::ImageFileFormat::loadFrom(out);
}

// The summed brightness of a band of the picture.
double brightness(const juce::Image& image, juce::Rectangle<int> band)
{
    double sum = 0.0;
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
            sum += image.getPixelAt(x, y).getBrightness();
    return sum;
}

// The panel lies at (20, 192) of the design-size face: its first chip (ALL) about 8 px into it
// at (32, 224), the list heading left in the band above the list.
TEST(T3KShot, TheChipAndSearchOptionsReachThePanel)
{
    const juce::File home(quorvane_test::temporaryHome());
    const auto fixture = home.getChildFile("t3k-fixture");
    ASSERT_TRUE(session_test::writeOfflineFixture(fixture));
    ::setenv(galdris::t3k::Session::fixtureVariable, fixture.getFullPathName().toRawUTF8(), 1);

    const auto plain = browseShot({});
    const auto all = browseShot({ "--t3k-chip", "all" });
    const auto amp = browseShot({ "--t3k-chip", "amp" });
    const auto searched = browseShot({ "--t3k-search", "fuzz face" });
    ::unsetenv(galdris::t3k::Session::fixtureVariable);
    for (const auto* image : { &plain, &all, &amp, &searched })
        ASSERT_TRUE(image->isValid());

    const juce::Rectangle<int> allChip(34, 226, 10, 8);
    EXPECT_DOUBLE_EQ(brightness(all, allChip), brightness(plain, allChip)) << "ALL is the current chip already";
    EXPECT_GT(std::abs(brightness(amp, allChip) - brightness(plain, allChip)), 5.0) << "AMP took the fill from ALL";
    const juce::Rectangle<int> heading(24, 254, 64, 12);
    EXPECT_GT(std::abs(brightness(searched, heading) - brightness(plain, heading)), 2.0) << "RESULTS in place of TRENDING";
}
} // namespace
