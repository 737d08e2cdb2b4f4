/*
 * Checks how the board editor fits a fixed design space into its window and which pedal lands in
 * which slot. The design space is 1120 x 700; it scales by the smaller of the two side ratios and
 * the spare room is split evenly. Window cases check that scale and its offsets, layout cases send
 * points and rectangles through it, and chain cases turn chain positions into slots. Each test
 * builds its own editor, but the cases within a test share it, so those that depend on the size
 * set it before they check.
 */
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using board_ui_test::makeEditor;

TEST(BoardEditorWindow, DesignSpaceScalesAndCentresInTheWindow)
{
    struct Case
    {
        int width, height;
        bool constrained; // through the editor's constrainer, as a host that honours it
        int expectedWidth, expectedHeight;
        float scale, offsetX, offsetY;
    };
    // At 1600 x 800 the ratios are 1600 / 1120 = 1.43 and 800 / 700 = 1.142857. The smaller wins,
    // the board is drawn 1280 wide, and the 320 left over gives an offset of 160. The two
    // constrained squares end on the largest and smallest allowed sizes, both 8:5.
    const Case cases[] = {
        { 1280, 800, false, 1280, 800, 1.142857f, 0.0f, 0.0f },
        { 880, 550, false, 880, 550, 0.785714f, 0.0f, 0.0f },
        { 1600, 800, false, 1600, 800, 1.142857f, 160.0f, 0.0f }, // a host ignoring the aspect
        { 1120, 900, false, 1120, 900, 1.0f, 0.0f, 100.0f },
        { 3000, 3000, true, 2016, 1260, 1.8f, 0.0f, 0.0f },
        { 500, 500, true, 880, 550, 0.785714f, 0.0f, 0.0f },
    };
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.constrained ? " constrained" : ""));
        // setSize bypasses the constrainer, which is how a shape off the 8:5 aspect can reach the
        // layout at all.
        if (c.constrained)
            rig.editor->setBoundsConstrained({ 0, 0, c.width, c.height });
        else
            rig.editor->setSize(c.width, c.height);
        EXPECT_EQ(rig.editor->getWidth(), c.expectedWidth);
        EXPECT_EQ(rig.editor->getHeight(), c.expectedHeight);
        EXPECT_NEAR(rig.editor->getScale(), c.scale, 1e-5);
        EXPECT_NEAR(rig.editor->getOffsetX(), c.offsetX, 1e-3);
        EXPECT_NEAR(rig.editor->getOffsetY(), c.offsetY, 1e-3);
    }
}

// The grip a user drags must keep the window inside the aspect and the limits.
TEST(BoardEditorWindow, CornerGripKeepsTheAspectAndTheLimits)
{
    auto rig = makeEditor();
    juce::ResizableCornerComponent* grip = nullptr;
    for (auto* child : rig.editor->getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*>(child))
            grip = corner;
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->getBounds(), juce::Rectangle<int>(1280 - 18, 800 - 18, 18, 18));

    struct Case
    {
        float dx, dy;
        int width, height;
    };
    // 1280 + 320 = 1600, and the height follows as 1600 / 1.6 = 1000 although the pointer never
    // moved down. The other two drags overshoot in both directions and stop at the limits.
    const Case cases[] = { { 320.0f, 0.0f, 1600, 1000 }, { 2000.0f, 2000.0f, 2016, 1260 }, { -1000.0f, -1000.0f, 880, 550 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "drag by " << c.dx << ", " << c.dy);
        // Each drag starts from the same size; otherwise the result of one case would feed the
        // next.
        rig.editor->setSize(1280, 800);
        board_ui_test::Mouse mouse(*grip);
        const juce::Point<float> start(9.0f, 9.0f);
        mouse.press(start);
        // The halfway step shows that distance counts from the press and is not summed: 160 then
        // 320 must give 1600, where adding the steps would give 1760.
        mouse.drag(start + juce::Point<float>(c.dx / 2, c.dy / 2));
        mouse.drag(start + juce::Point<float>(c.dx, c.dy));
        mouse.release(start + juce::Point<float>(c.dx, c.dy));
        EXPECT_EQ(rig.editor->getWidth(), c.width);
        EXPECT_EQ(rig.editor->getHeight(), c.height);
    }
}

// Back to front. The board's children join this list as they are built; the grip stays on top.
TEST(BoardEditorWindow, ChildrenStandBackToFront)
{
    auto rig = makeEditor();
    juce::StringArray order;
    // The grip is recognised by its type and listed under a label of the test's own; the other
    // children appear under their component names, so renaming one fails here just as moving one
    // does.
    for (auto* child : rig.editor->getChildren())
        order.add(dynamic_cast<juce::ResizableCornerComponent*>(child) != nullptr ? "corner grip" : child->getName());
    const juce::StringArray expected { "ravolt", "dorne", "lumiska", "tolva", "nisk", "fremola", "quen", "selm", "amp", "jack", "coach", "UPDATE AVAILABLE", "focus", "house", "notices", "tuner", "acknowledgements", "micNotice", "master", "corner grip" };
    EXPECT_EQ(order, expected) << order.joinIntoString(", ");
}

TEST(BoardEditorLayout, DropBoxesAreHalfOpenAndFirstHitWins)
{
    struct Case
    {
        int width, height;
        juce::Point<int> point;
        int slot;
    };
    // In design units the columns start at 120, 340, 560 and 780, and the rows at 57 and 345. A
    // left or top edge belongs to its box, a right or bottom edge to the next: x 339 is slot 0, x
    // 340 is slot 1. At 1280 x 800, pixel 388 is 388 / 1.142857 = 339.5, still the first column,
    // while 389 is 340.4, the second.
    const Case cases[] = {
        { 1120, 700, { 119, 200 }, -1 }, { 1120, 700, { 120, 57 }, 0 },   { 1120, 700, { 339, 344 }, 0 },
        { 1120, 700, { 340, 345 }, 5 },  { 1120, 700, { 1000, 300 }, -1 }, { 1120, 700, { 999, 632 }, 7 },
        { 1120, 700, { 560, 56 }, -1 },  { 1120, 700, { 560, 633 }, -1 }, { 1120, 700, { 340, 344 }, 1 },
        { 1280, 800, { 388, 394 }, 0 },  { 1280, 800, { 389, 395 }, 5 },
        { 1600, 800, { 160 + 138, 66 }, 0 }, { 1600, 800, { 160 + 137, 300 }, -1 }, // letterboxed
    };
    auto rig = makeEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.point.x << ", " << c.point.y);
        rig.editor->setSize(c.width, c.height);
        EXPECT_EQ(rig.editor->tileIndexAt(c.point), c.slot);
    }
}

TEST(BoardEditorLayout, TileRectanglesMapToRoundedPixels)
{
    auto rig = makeEditor();
    rig.editor->setSize(880, 550); // scale 0.785714: every value needs rounding
    EXPECT_EQ(rig.editor->toEditor(BoardEditor::tileBounds(0)), juce::Rectangle<int>(121, 52, 119, 212));
    EXPECT_EQ(rig.editor->toEditor(BoardEditor::tileBounds(7)), juce::Rectangle<int>(640, 278, 119, 212));
    rig.editor->setSize(1600, 800);
    EXPECT_EQ(rig.editor->toEditor(BoardEditor::tileBounds(5)), juce::Rectangle<int>(160 + 427, 405, 174, 309));
}

TEST(BoardEditorLayout, SlotsShowTheChainAsAU)
{
    // Converting NaN to an int is undefined in C++, so it has to be caught before truncation. It
    // counts as a missing value: chain position 5 then shows pedal 5, in slot 6.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        std::array<std::optional<float>, 8> positions;
        std::array<int, 8> kinds;
    };
    // The index is the chain position and the value is the pedal. The top row runs left to right
    // and the bottom row right to left, so position p from 4 up sits in slot 11 - p: position 7 is
    // slot 4, position 4 is slot 7.
    const Case cases[] = {
        { { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f }, { 0, 1, 2, 3, 7, 6, 5, 4 } },
        { { 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f }, { 7, 6, 5, 4, 0, 1, 2, 3 } },
        // Missing positions show their own pedal; others truncate and clamp.
        { { std::nullopt, 1.9f, -3.0f, 12.0f, std::nullopt, nan, 6.999f, 0.5f }, { 0, 1, 0, 7, 0, 6, 5, 4 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoardEditor::slotKinds(c.positions), c.kinds);

    auto rig = makeEditor();
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(rig.editor->kindInSlot(slot), cases[0].kinds[static_cast<size_t>(slot)]);
    // This order is not its own inverse, so mixing up pedal and position shows: slot 0 must hold
    // pedal 4, while the inverse would put 2 there.
    const int order[8] = { 4, 2, 0, 6, 1, 3, 7, 5 };
    rig.board->setChainOrder(order);
    rig.editor->layoutTiles();
    const std::array<int, 8> expected { 4, 2, 0, 6, 5, 7, 3, 1 };
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(rig.editor->kindInSlot(slot), expected[static_cast<size_t>(slot)]) << slot;
}
} // namespace
