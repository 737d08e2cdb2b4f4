/*
 * Checks the update chip inside a real editor: its place among the children and on the board, the
 * variable values that show it, and the colour of its outline. The editor takes the variable at
 * construction, so each value needs an editor of its own, built after the value is set.
 */
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// The board's test state that shows the chip, for one editor.
struct MadeUpUpdate
{
    // Declare this before the rig: the variable is then set before the editor is built and cleared
    // after the editor is destroyed, even when an ASSERT leaves the test early.
    MadeUpUpdate() { setVariable("QUORVANE_BOARD_UPDATE_CHIP", "1"); }
    ~MadeUpUpdate() { clearVariable("QUORVANE_BOARD_UPDATE_CHIP"); }
};

TEST(BoardUpdateChip, SitsBetweenThePillAndTheFaderDirectlyBehindTheFocusView)
{
    const MadeUpUpdate state;
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& chip = rig.editor->getUpdateChip();
    // A higher child index is nearer the front, so a difference of one means that no other child
    // lies between the chip and the focus view.
    EXPECT_EQ(rig.editor->getIndexOfChildComponent(&chip) + 1, rig.editor->getIndexOfChildComponent(&rig.editor->getFocus()));

    struct Case
    {
        int width, height;
        juce::Rectangle<int> bounds;
    };
    // The sizes share one shape, so the bounds follow the width: 896 x 880 / 1280 = 616, and 73
    // becomes 50.2, so 50. The y of 741 would give 509.4 where 510 is expected, so a row cannot be
    // worked out from the rounded numbers of the first.
    const Case cases[] = { { 1280, 800, { 896, 741, 73, 32 } }, { 880, 550, { 616, 510, 50, 22 } }, { 1120, 700, { 784, 649, 64, 28 } } };
    for (const auto& c : cases)
    {
        rig.editor->setSize(c.width, c.height);
        EXPECT_EQ(chip.getBounds(), c.bounds) << c.width << " x " << c.height;
    }

    // Shown over the board, the focus view covers the chip.
    rig.editor->showFocus(2);
    EXPECT_GT(rig.editor->getIndexOfChildComponent(&rig.editor->getFocus()), rig.editor->getIndexOfChildComponent(&chip));
}

TEST(BoardUpdateChip, TheTestStateShowsAMadeUpVersionThatCannotBeSnoozed)
{
    {
        auto rig = makeEditor();
        EXPECT_FALSE(rig.editor->getUpdateChip().isVisible()); // no result, no chip
    }
    for (const char* value : { "0", "", "yes" })
    {
        setVariable("QUORVANE_BOARD_UPDATE_CHIP", value);
        auto rig = makeEditor();
        EXPECT_FALSE(rig.editor->getUpdateChip().isVisible()) << '"' << value << '"';
    }
    for (const char* value : { "1", "12" })
    {
        setVariable("QUORVANE_BOARD_UPDATE_CHIP", value);
        auto rig = makeEditor();
        auto& chip = rig.editor->getUpdateChip();
        ASSERT_TRUE(chip.isVisible()) << value;
        EXPECT_EQ(chip.getInfo().version, "1.2.1");
        // Hands over the menu's answer directly, without opening a menu.
        chip.handleMenuResult(tovrel::UpdateChip::remindLaterItem);
        EXPECT_TRUE(chip.isVisible());
    }
    clearVariable("QUORVANE_BOARD_UPDATE_CHIP");
}

TEST(BoardUpdateChip, ItsLeftOutlineLightsInTheHighlightOnlyWhenHot)
{
    const MadeUpUpdate state;
    auto rig = makeEditor();
    auto& chip = rig.editor->getUpdateChip();
    // The chip's first column at half its height, in editor pixels: bounds of { 896, 741, 73, 32 }
    // give (896, 757). The checks use radius 0 because neighbouring pixels would dilute a thin
    // line.
    const juce::Point<int> leftOutline(chip.getX(), chip.getY() + chip.getHeight() / 2);
    const auto highlight = rgbOf(0xFFF2D08E);

    const auto resting = render(*rig.editor, "update-chip-resting");
    EXPECT_FALSE(near(meanAround(resting, leftOutline, 0), highlight, 8.0));
    chip.setState(juce::Button::buttonOver);
    const auto hot = render(*rig.editor, "update-chip-hot");
    EXPECT_TRUE(near(meanAround(hot, leftOutline, 0), highlight, 8.0));
    // Inside the pill the board shows through the faint fill: not the highlight.
    EXPECT_FALSE(near(meanAround(hot, chip.getBounds().getCentre().translated(0, 0), 0), highlight, 8.0));
}
} // namespace
