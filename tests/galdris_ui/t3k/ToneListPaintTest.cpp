/*
 * Paints list fades and chips into small in-memory images and judges the result by single pixels.
 * The fades are drawn over white, so any drop in red means that something was painted; the chips
 * are drawn over black and judged by green. Sample points sit just inside and just outside each
 * expected edge, so a shifted or resized area fails.
 */
#include "galdris_ui/t3k/ToneListPaint.h"

#include <gtest/gtest.h>

namespace
{
namespace paint = galdris_ui::toneListPaint;

// The list's fades over a white panel: list at (20, 30, 200, 300).
juce::Image fades(int scrollY, int viewHeight, int contentHeight)
{
    // Larger than the list, which covers x 20 to 219 and y 30 to 329, so pixels outside it can be
    // checked too.
    juce::Image image(juce::Image::RGB, 240, 360, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    paint::paintListFades(g, { 20, 30, 200, 300 }, scrollY, viewHeight, contentHeight);
    return image;
}

// White has red 255; a value below 200 counts as faded, which leaves slight shading out.
bool darkened(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getRed() < 200; }

TEST(ToneListFades, BottomWhileContentLiesBelowTopOnceScrolled)
{
    // One scroll position with the edges expected to be faded. The bottom fade needs scrollY +
    // view < content: 0 + 300 < 580 gives one, 280 + 300 = 580 does not.
    struct Case
    {
        int scrollY, view, content;
        bool bottom, top;
    };
    const Case cases[] {
        { 0, 300, 580, true, false },   // more below, not scrolled
        { 1, 300, 580, true, true },    // scrolled by one pixel
        { 280, 300, 580, false, true }, // at the end
        { 0, 300, 300, false, false },  // everything shows
        { 0, 300, 0, false, false },    // no content
    };
    for (const auto& c : cases)
    {
        // The samples follow from the sizes: a 10 pixel bottom fade covers rows 320 to 329, so 318
        // is clear; a 6 pixel top fade covers rows 30 to 35, so 37 is clear; x 215 lies in the
        // scroll bar's columns 212 to 219.
        const auto image = fades(c.scrollY, c.view, c.content);
        SCOPED_TRACE(testing::Message() << c.scrollY << " " << c.content);
        EXPECT_EQ(darkened(image, 100, 329), c.bottom) << "last pixel row of the list";
        EXPECT_EQ(darkened(image, 100, 30), c.top) << "first pixel row of the list";
        EXPECT_FALSE(darkened(image, 100, 318)) << "the bottom fade is 10 pixels";
        EXPECT_FALSE(darkened(image, 100, 37)) << "the top fade is 6 pixels";
        EXPECT_FALSE(darkened(image, 215, 329)) << "the scroll bar's 8 pixels stay clear";
        EXPECT_FALSE(darkened(image, 215, 30));
        EXPECT_FALSE(darkened(image, 100, 331)) << "nothing below the list";
    }
    // Towards the edge the fade deepens to the panel's body colour.
    const auto image = fades(5, 300, 580);
    EXPECT_LT(image.getPixelAt(100, 329).getRed(), image.getPixelAt(100, 324).getRed());
    EXPECT_LT(image.getPixelAt(100, 30).getRed(), image.getPixelAt(100, 33).getRed());
    EXPECT_LT(image.getPixelAt(100, 329).getRed(), 60);
}

TEST(ToneListChipsPaint, TheCurrentChipIsFilled)
{
    juce::Image image(juce::Image::RGB, 200, 40, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    const galdris_ui::Accent accent { { 0xFF8FD8B4, 0xFF3F9E77, 0xFF14493A } };
    paint::paintChips(g, { { "a", "A", { 10, 10, 60, 20 } }, { "b", "B", { 100, 10, 60, 20 } } }, "b", accent);
    // Both samples sit 4 pixels below a chip's top edge, one in "b" and one in "a"; x 85 further
    // down falls in the gap between 70 and 100.
    const auto chosen = image.getPixelAt(110, 14);
    const auto other = image.getPixelAt(20, 14);
    EXPECT_GT(chosen.getGreen(), 50) << "accent 2 fill";
    EXPECT_LT(other.getGreen(), 30) << "the faint fill";
    EXPECT_EQ(image.getPixelAt(85, 20), juce::Colours::black);
}
} // namespace
