/*
 * Presses the gate chip at chosen points and compares its choice, the parameter's plain value and
 * the gesture counts. A press travels from the chip to the parameter and back through the
 * attachment; the other direction starts at the parameter. The last test paints the chip and
 * compares single pixels.
 */
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/galdris_ui/widgets/GateChipSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::ChipRig;

// 12 is half the chip's height of 24.
void pressAt(ChipRig& rig, float x) { rig.chip.mouseDown(galdris_ui_test::mouseAt(rig.chip, { x, 12.0f })); }

TEST(GateChip, StartsOnSoftAndAClickChoosesInOneGesture)
{
    ChipRig rig;
    EXPECT_EQ(rig.chip.choice, 1);
    EXPECT_TRUE(rig.chip.active);

    struct Case
    {
        float x;
        int choice;
        int gestures; // total so far
    };
    // 300 wide makes three segments of 100: 299 falls in the third, and an x outside the chip is
    // clamped to the nearest end.
    const Case cases[] = {
        { 0.0f, 0, 1 },
        { 100.0f, 1, 2 },  // a boundary belongs to the right-hand segment
        { 150.0f, 1, 2 },  // the chosen segment again: no gesture
        { 299.0f, 2, 3 },
        { 400.0f, 2, 3 },  // past the right edge while dragging: the last segment
        { -20.0f, 0, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        pressAt(rig, c.x);
        EXPECT_EQ(rig.chip.choice, c.choice); // the attachment's callback, synchronously
        EXPECT_FLOAT_EQ(rig.gateValue(), static_cast<float>(c.choice));
        EXPECT_EQ(rig.gestures.begins.load(), c.gestures);
        EXPECT_EQ(rig.gestures.ends.load(), c.gestures);
    }
}

TEST(GateChip, FollowsTheParameterClamped)
{
    ChipRig rig;
    rig.gate().setValueNotifyingHost(rig.gate().convertTo0to1(2.0f));
    EXPECT_EQ(rig.chip.choice, 2);
    // Already normalised, unlike the 2 above: 0 is the bottom of the range.
    rig.gate().setValueNotifyingHost(0.0f);
    EXPECT_EQ(rig.chip.choice, 0);
}

TEST(GateChip, InactiveChipIgnoresPressesAndShowsNoChosenFill)
{
    ChipRig rig;
    const auto fillOf = [&](const juce::Image& image, int segment)
    { return image.getPixelAt(segment * 100 + 8, 6); }; // inside a segment's fill, clear of its label
    const auto activeImage = galdris_ui_test::render(rig.chip, juce::Colours::black);
    EXPECT_NE(fillOf(activeImage, 1), fillOf(activeImage, 0));

    rig.chip.active = false;
    // On an active chip x 10 would choose segment 0; here the starting 1 must stay.
    pressAt(rig, 10.0f);
    EXPECT_EQ(rig.chip.choice, 1);
    EXPECT_EQ(rig.gestures.begins.load(), 0);
    const auto inactiveImage = galdris_ui_test::render(rig.chip, juce::Colours::black);
    EXPECT_EQ(fillOf(inactiveImage, 1), fillOf(inactiveImage, 0));
    EXPECT_EQ(fillOf(inactiveImage, 1), fillOf(inactiveImage, 2));
}
} // namespace
