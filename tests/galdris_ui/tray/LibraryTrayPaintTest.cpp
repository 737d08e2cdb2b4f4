/*
 * Paints the tray into an image and compares single pixels with expected colours, made by laying a
 * translucent tint over the opaque body colour where the tray does so. The chip, row and star
 * probes are taken from the components' own bounds, so they follow the layout. Two further tests
 * need no tray: one checks that the star has a drawable outline, the other checks the arithmetic
 * of brighten.
 */
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/tray/TrayColours.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::TrayRig;

constexpr juce::uint32 kBody = 0xFF0B0E0C;

// The colour over the tray's body.
juce::Colour overBody(juce::Colour colour) { return juce::Colour(kBody).overlaidWith(colour); }

void expectNear(juce::Colour actual, juce::Colour expected, const char* what)
{
    EXPECT_TRUE(galdris_ui_test::nearColour(actual, expected.getRed(), expected.getGreen(), expected.getBlue(), 2))
        << what << ": " << actual.toDisplayString(true) << " for " << expected.toDisplayString(true);
}

TEST(LibraryTrayPaint, BodyChosenChipPlayingRowAndFilledStar)
{
    TrayRig rig;
    rig.addCapture("a1.nam", "Pack A");
    rig.addCapture("s1.nam", {});
    rig.addCapture("s2.nam", {});
    ASSERT_TRUE(rig.processor.library.setFavorite("s2.nam", true));
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "s1.nam"));
    rig.tray->openForSlot(0);
    const auto image = galdris_ui_test::paintComponent(*rig.tray);
    const auto& accent = galdris_ui_test::kBrass;

    expectNear(image.getPixelAt(3, 200), juce::Colour(kBody), "the body");

    const auto all = rig.tray->getChipLayout().front().bounds;
    ASSERT_EQ(rig.tray->getChipKey(), "all");
    // The cast selects JUCE's 8-bit alpha overload: 230 of 255 is about 0.9 opacity.
    expectNear(image.getPixelAt(juce::roundToInt(all.getX() + 4.0f), juce::roundToInt(all.getCentreY())),
               overBody(accent.colour(2).withAlpha(static_cast<juce::uint8>(230))), "the chosen chip");

    auto& playing = rig.row("s1.nam");
    ASSERT_TRUE(playing.getItem().playing);
    // The image is of the whole tray, so a point in the row has to be converted to tray
    // coordinates before it is read.
    const auto playingAt = rig.tray->getLocalPoint(&playing, juce::Point<int>(playing.getWidth() - 30, 32));
    expectNear(image.getPixelAt(playingAt.x, playingAt.y), overBody(accent.colour(2).withAlpha(0.55f)), "the playing row");

    auto& favourite = rig.row("s2.nam");
    ASSERT_TRUE(favourite.getItem().entry.favorite);
    // With the bounds checked below, the centre is x 4 + 12 = 16 and y 18, in the row's
    // coordinates.
    const auto star = favourite.getStarBounds().getCentre().toInt();
    const auto starAt = rig.tray->getLocalPoint(&favourite, star);
    expectNear(image.getPixelAt(starAt.x, starAt.y), accent.colour(0), "the filled star");
    EXPECT_EQ(favourite.getStarBounds(), juce::Rectangle<float>(4.0f, 0.0f, 24.0f, 36.0f));

    // An open pack's rows are indented.
    galdris_ui_test::clickRow(rig.row("Pack A"));
    galdris_ui_test::paintComponent(*rig.tray);
    // Ten pixels further in than the 4 of a row outside a pack.
    EXPECT_EQ(rig.row("a1.nam").getStarBounds().getX(), 14.0f);
}

TEST(LibraryTrayPaint, TheStarGlyphIsSetInTheSansRole)
{
    const auto font = board::fonts::faceSans(8.0f, juce::Font::bold);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, board::glyphs::star(), 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    // An empty path would mean the font drew nothing for the star.
    EXPECT_FALSE(outline.isEmpty());
    EXPECT_GT(outline.getBounds().getWidth(), 2.0f);
    EXPECT_TRUE(board::glyphs::needsFallbackFace(board::glyphs::favoritesChipLabel()));
}

TEST(LibraryTrayPaint, BrightenIsJucesBrighter)
{
    const juce::uint32 expected[] = { 0xFF828287, 0xFF87878C, 0xFF8C8C91, 0xFF909095, 0xFF949498, 0xFF98989C, 0xFF9B9B9F };
    for (int i = 0; i < 7; ++i)
    {
        const float amount = 0.2f + 0.05f * static_cast<float>(i);
        // For amount 0.2 the red channel 0x6A (106) gives 255 - 149 / 1.2 = 130.8, cut to 130 or
        // 0x82, as in the first entry.
        EXPECT_EQ(galdris_ui::brighten(juce::Colour(0xFF6A6A70), amount).getARGB(), expected[i]) << amount;
    }
    EXPECT_EQ(galdris_ui::brighten(juce::Colour(0x806A6A70), 0.3f).getAlpha(), 0x80) << "alpha kept";
}
} // namespace
