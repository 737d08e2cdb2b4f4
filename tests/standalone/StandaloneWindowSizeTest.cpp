#include "standalone/StandaloneFilterWindow.h"

#include <gtest/gtest.h>

namespace
{
TEST(StandaloneWindowSize, FirstWindowFitsTheUserAreaAtTheEditorsShape)
{
    const juce::Rectangle<int> preferred { 0, 0, 1280, 800 };
    const juce::Rectangle<int> minimum { 0, 0, 880, 550 };
    struct Case
    {
        juce::Rectangle<int> userArea;
        int decoration;
        int width, height;
    };
    const Case cases[] = {
        { { 0, 0, 1920, 1080 }, 56, 1280, 800 },  // room to spare: the editor's own size
        { { 0, 0, 1366, 768 }, 56, 1139, 712 },   // a laptop: title bar and strip fit too
        { { 0, 0, 1366, 768 }, 26, 1187, 742 },   // input not muted, no strip
        { { 0, 28, 1280, 740 }, 56, 1094, 684 },  // a panel takes the top of the screen
        { { 0, 0, 1000, 1000 }, 56, 1000, 625 },  // narrow: the width decides
        { { 0, 0, 800, 480 }, 56, 880, 550 },     // too small: never below the editor's minimum
    };
    for (const auto& c : cases)
    {
        const auto fitted = juce::StandaloneFilterWindow::fittedEditorSize(c.userArea, c.decoration, preferred, minimum);
        EXPECT_EQ(fitted.getWidth(), c.width) << c.userArea.toString();
        EXPECT_EQ(fitted.getHeight(), c.height) << c.userArea.toString();
        if (c.width < 1280 && c.height > 550)
        {
            EXPECT_NEAR(static_cast<double>(fitted.getWidth()) / fitted.getHeight(), 1.6, 0.003);
        }
    }
}
} // namespace
