#include "board_ui/look/Fonts.h"
#include "galdris_ui/look/EngravedText.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::drawEngravedText;

TEST(EngravedText, GlyphsStartCentredAndStepByWidthPlusTracking)
{
    const auto font = board::fonts::faceSans(11.0f, juce::Font::bold);
    const juce::String text("GATE MIX");
    const float tracking = 1.6f, centreX = 50.0f, baseline = 20.6f;
    auto glyphs = galdris_ui::layoutTrackedText(text, font, centreX, baseline, tracking);
    ASSERT_EQ(glyphs.getNumGlyphs(), text.length());
    EXPECT_NEAR(glyphs.getGlyph(0).getLeft(), centreX - galdris_ui::trackedTextWidth(text, font, tracking) / 2.0f, 0.01f);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        EXPECT_FLOAT_EQ(glyphs.getGlyph(i).getBaselineY(), 21.0f);
        if (i > 0)
        {
            const auto& previous = glyphs.getGlyph(i - 1);
            EXPECT_NEAR(glyphs.getGlyph(i).getLeft(), previous.getLeft() + font.getStringWidthFloat(text.substring(i - 1, i)) + tracking, 0.01f);
        }
    }
    // x is not rounded: a fractional centre moves the first glyph by the same fraction.
    auto shifted = galdris_ui::layoutTrackedText(text, font, centreX + 0.3f, baseline, tracking);
    EXPECT_NEAR(shifted.getGlyph(0).getLeft() - glyphs.getGlyph(0).getLeft(), 0.3f, 0.01f);
}

TEST(EngravedText, EmptyTextMeasuresAndLaysOutNothing)
{
    const auto font = board::fonts::faceSans(9.0f);
    EXPECT_EQ(galdris_ui::trackedTextWidth({}, font, 2.0f), 0.0f);
    EXPECT_EQ(galdris_ui::layoutTrackedText({}, font, 10.0f, 10.0f, 2.0f).getNumGlyphs(), 0);
}

TEST(EngravedText, LabelsEstimatedOutsideTheClipAreNotLaidOut)
{
    // Four characters at height 10: estimated width (|tracking| + 12.5) x 4.
    struct Case
    {
        float centreX;
        float tracking;
        bool laidOut;
    };
    const Case cases[] = {
        { -40.0f, 5.0f, false }, // -75 .. -5
        { -30.0f, 5.0f, true },  // -65 .. 5
        { -30.0f, -5.0f, true }, // the estimate takes |tracking|: a signed one would end at -15
        { -40.0f, -5.0f, false },
        { 130.0f, 0.0f, false }, // 105 .. 155, past the right edge
        { 50.0f, 0.0f, true },
    };
    juce::Image image(juce::Image::ARGB, 100, 40, true);
    juce::Graphics g(image);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.centreX << " / " << c.tracking);
        const int before = galdris_ui::trackedLayoutCount();
        drawEngravedText(g, "GAIN", board::fonts::faceSans(10.0f), juce::Colours::white, c.centreX, 20.0f, c.tracking);
        EXPECT_EQ(galdris_ui::trackedLayoutCount() - before, c.laidOut ? 1 : 0);
    }
}

struct Edges
{
    float above; // brightness of the first row above the stroke
    float below; // of the first row below it
};

// "I" at height 40 on grey; the stroke's rows come from the same label laid out plainly.
Edges edgesOfStroke(juce::uint32 textColour)
{
    const auto font = board::fonts::faceSans(40.0f, juce::Font::bold);
    auto glyphs = galdris_ui::layoutTrackedText("I", font, 40.0f, 50.0f, 0.0f);
    juce::Image plain(juce::Image::ARGB, 80, 80, true);
    {
        juce::Graphics g(plain);
        g.setColour(juce::Colours::white);
        glyphs.draw(g);
    }
    const int column = juce::roundToInt(glyphs.getGlyph(0).getBounds().getCentreX());
    int top = -1, bottom = -1;
    for (int y = 0; y < 80; ++y)
        if (plain.getPixelAt(column, y).getAlpha() > 5)
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    EXPECT_GT(bottom - top, 15);

    juce::Image engraved(juce::Image::RGB, 80, 80, true);
    {
        juce::Graphics g(engraved);
        g.fillAll(juce::Colour(0xFF505050));
        drawEngravedText(g, "I", font, juce::Colour(textColour), 40.0f, 50.0f, 0.0f);
    }
    // Just outside the stroke, where only the shadow or the highlight reaches.
    return { galdris_ui_test::brightness(engraved.getPixelAt(column, top - 1)),
             galdris_ui_test::brightness(engraved.getPixelAt(column, bottom + 1)) };
}

TEST(EngravedText, ShadowAboveHighlightBelowStrongerForDarkText)
{
    const float ground = 0x50;
    const auto light = edgesOfStroke(0xFF808080); // luminance just above 0.5: the light-text layers
    EXPECT_LT(light.above, ground - 3.0f);
    EXPECT_GT(light.below, ground + 3.0f);
    const auto dark = edgesOfStroke(0xFF7F7F7F); // just below: the dark-text layers, a brighter highlight
    EXPECT_GT(dark.below, light.below + 3.0f);
    EXPECT_GT(dark.above, light.above); // and a fainter shadow
}
} // namespace
