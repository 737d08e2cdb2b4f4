#include "galdris_ui/t3k/TonePagePaint.h"

#include <gtest/gtest.h>

namespace
{
namespace paint = galdris_ui::tonePagePaint;

juce::Image filled(int w, int h, juce::Colour colour)
{
    juce::Image image(juce::Image::RGB, w, h, false);
    image.clear(image.getBounds(), colour);
    return image;
}

juce::Image paintedZone(const juce::Image& picture, juce::Rectangle<float> zone)
{
    juce::Image canvas(juce::Image::ARGB, 340, 160, true);
    juce::Graphics g(canvas);
    paint::picture(g, picture, zone);
    return canvas;
}

const juce::Rectangle<float> zone(12.0f, 22.0f, 316.0f, 110.0f);

TEST(TonePagePicture, AWidePictureFillsItsZone)
{
    const auto canvas = paintedZone(filled(400, 200, juce::Colours::red), zone);
    for (const auto& at : { juce::Point<int>(170, 77), juce::Point<int>(20, 30), juce::Point<int>(320, 124) })
        EXPECT_EQ(canvas.getPixelAt(at.x, at.y), juce::Colours::red) << at.toString();
    EXPECT_EQ(canvas.getPixelAt(12, 22).getAlpha(), 0) << "rounded corners";
    EXPECT_EQ(canvas.getPixelAt(6, 77).getAlpha(), 0) << "nothing outside the zone";
}

TEST(TonePagePicture, ATallPictureLiesWholeOverAFaintCopyWithDarkerEdges)
{
    const auto canvas = paintedZone(filled(100, 400, juce::Colours::blue), zone);
    const auto centre = canvas.getPixelAt(170, 77);
    EXPECT_EQ(centre, juce::Colours::blue);
    const auto beside = canvas.getPixelAt(40, 77);
    EXPECT_NEAR(beside.getAlpha(), juce::roundToInt(0.28f * 255.0f), 3) << "the underlay at 0.28";
    EXPECT_GT(beside.getBlue(), 200) << "the underlay is the picture itself";

    // The copy is 110 × 27.5 wide, centred: its left edge near x 156; the shade darkens it inwards.
    const float copyLeft = zone.getCentreX() - 110.0f * 0.25f / 2.0f;
    const auto edge = canvas.getPixelAt(juce::roundToInt(copyLeft) + 1, 77);
    EXPECT_EQ(edge.getAlpha(), 255);
    EXPECT_LT(edge.getBlue(), centre.getBlue() - 60);
    const auto rightEdge = canvas.getPixelAt(juce::roundToInt(zone.getCentreX() + 110.0f * 0.25f / 2.0f) - 2, 77);
    EXPECT_LT(rightEdge.getBlue(), centre.getBlue() - 60);
}

TEST(TonePagePicture, NoPictureFillsTheZoneFaintly)
{
    const auto canvas = paintedZone({}, zone);
    EXPECT_EQ(canvas.getPixelAt(170, 77).getAlpha(), 0x10);
}
} // namespace
