/*
 * Renders the board editor to an image and compares average colours around chosen points with the
 * expected ones. Points are given in design coordinates and go through toPixel, so the same probe
 * stays valid at another window size. The tests cover the normal board, a board without its cork
 * picture, a window wider than the board's proportions, and the lettering, which is located by
 * scanning for bright pixels.
 */
#include "board_ui/look/Palette.h"
#include "board_ui/look/Resources.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// What the cork picture's centre looks like under the board's veil.
Rgb veiledCorkCentre()
{
    const auto cork = board::resourceImage("cork-dark-landscape.png");
    const auto mean = meanAround(cork, { cork.getWidth() / 2, cork.getHeight() / 2 });
    // The veil only scales the picture down and adds no colour of its own, which is right for a
    // black veil. With an alpha of 0.25, a channel of 100 would come to 75.
    const double keep = 1.0 - juce::Colour(board::palette::corkVeil).getFloatAlpha();
    return { mean.r * keep, mean.g * keep, mean.b * keep };
}

struct Probe
{
    const char* what;
    juce::Point<float> design;
    Rgb expected;
    double tolerance;
};

void checkProbes(const juce::Image& image, const BoardEditor& editor, std::initializer_list<Probe> probes)
{
    for (const auto& probe : probes)
        EXPECT_TRUE(near(meanAround(image, toPixel(editor, probe.design)), probe.expected, probe.tolerance)) << probe.what;
}

TEST(BoardEditorPaint, BoardJacksAndArrowsAtTheirDesignPoints)
{
    auto rig = makeEditor();
    // Stops here if the picture failed to load, which would otherwise show up only as a wrong cork
    // colour.
    ASSERT_TRUE(rig.editor->getCorkImage().isValid());
    const auto image = render(*rig.editor, "board-1280x800");
    checkProbes(image, *rig.editor,
                {
                    { "cork under the veil", { 560.0f, 350.0f }, veiledCorkCentre(), 6.0 },
                    { "IN jack's hole", { 72.0f, 201.0f }, rgbOf(0xFF14100C), 3.0 },
                    { "OUT jack's hole", { 72.0f, 489.0f }, rgbOf(0xFF14100C), 3.0 },
                    { "arrow between the first two tiles", { 340.0f, 201.0f }, rgbOf(0xFF0D0A08), 3.0 },
                    { "arrow down the right side", { 890.0f, 345.0f }, rgbOf(0xFF0D0A08), 3.0 },
                    { "background beside the board", { 10.0f, 350.0f }, { 21, 15, 11 }, 2.0 },
                });
    // The board's shadow falls below it, not above: the top margin is background.
    EXPECT_TRUE(near(meanAround(image, toPixel(*rig.editor, { 560.0f, 3.0f }), 1), { 34, 27, 21 }, 4.0));
}

TEST(BoardEditorPaint, MissingCorkPictureGivesTheFlatBoard)
{
    // The pictures are hidden only while the editor is made, since that is when it picks up the
    // cork. The switch outlives this test, so it is turned back at once for the tests that follow.
    board::setResourcesHiddenForTesting(true);
    auto rig = makeEditor();
    board::setResourcesHiddenForTesting(false);
    EXPECT_FALSE(rig.editor->getCorkImage().isValid());
    const auto image = render(*rig.editor, "board-without-cork");
    checkProbes(image, *rig.editor,
                {
                    { "flat cork under the veil", { 560.0f, 350.0f }, { 124, 81, 40 }, 2.0 },
                    { "IN jack's hole", { 72.0f, 201.0f }, rgbOf(0xFF14100C), 3.0 },
                });
}

// Letterboxed in a host that ignores the aspect: the board stays centred, the bars are background.
TEST(BoardEditorPaint, LetterboxedBoardStaysCentred)
{
    auto rig = makeEditor();
    // At 1600 x 800 the height sets the scale. A board area of 1280 x 800 leaves 160 pixels on
    // each side, so x = 80 and x = 1520 below are the middles of the two bars.
    rig.editor->setSize(1600, 800);
    const auto image = render(*rig.editor, "board-1600x800");
    checkProbes(image, *rig.editor,
                {
                    { "IN jack's hole", { 72.0f, 201.0f }, rgbOf(0xFF14100C), 3.0 },
                    { "arrow", { 780.0f, 489.0f }, rgbOf(0xFF0D0A08), 3.0 },
                });
    EXPECT_TRUE(near(meanAround(image, { 80, 400 }), { 21, 15, 11 }, 2.0)) << "left bar";
    EXPECT_TRUE(near(meanAround(image, { 1520, 400 }), { 21, 15, 11 }, 2.0)) << "right bar";
}

// The lettering stands centred on the board's top edge, lighter than the cork around it.
TEST(BoardEditorPaint, LetteringIsCentredOnTheTopEdge)
{
    auto rig = makeEditor();
    const auto image = render(*rig.editor, "board-lettering");
    // The range starts inverted: if no pixel is bright enough, right stays at -1, below left, and
    // the assertion after the loop fails before a centre is worked out.
    int left = image.getWidth(), right = -1;
    const int top = toPixel(*rig.editor, { 0.0f, 24.0f }).y, bottom = toPixel(*rig.editor, { 0.0f, 48.0f }).y;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getPerceivedBrightness() > 0.7f)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(right, left);
    // Takes the middle of the bright range back to design units, where 560 is the board's centre.
    // With an offset of 0 and a scale of 2, pixels 1000 to 1240 have their middle at 1120, which
    // gives 560.
    const float centre = (static_cast<float>(left + right) / 2.0f - rig.editor->getOffsetX()) / rig.editor->getScale();
    EXPECT_NEAR(centre, 560.0f, 12.0f);
    // The range must also be wide, so that a few bright pixels near the middle cannot pass for the
    // lettering.
    EXPECT_GT(right - left, static_cast<int>(150 * rig.editor->getScale()));
}
} // namespace
