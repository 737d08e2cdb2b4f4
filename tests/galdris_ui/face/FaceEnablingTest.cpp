/*
 * Checks which controls of the face are enabled, dimmed or repainted as the loaded capture, the
 * "second" mode and the output's width change. Each test changes the processor or a parameter and
 * then calls tickForTesting, so that the face takes over the new state before it is read. Dimming
 * is read from component alpha, and the mode label's colour from pixels of the painted face.
 */
#include "tests/galdris_ui/face/FaceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::FaceRig;
using galdris_ui_test::pressCentre;
using galdris_ui_test::writeCapture;

// Rounding to a byte lets the tests compare whole numbers: 255 is opaque, and the 89 expected
// below is about 35 percent.
int alphaByte(const juce::Component& c) { return juce::roundToInt(c.getAlpha() * 255.0f); }

TEST(FaceEnabling, KnobsAndTheGateFollowTheCaptureAndSpreadTheMode)
{
    // Knobs 0 and 2 and the gate need only a capture. Knob 1 needs a capture and a mode other than
    // 0, so the second row, mode 2 with no capture, still expects it off.
    const struct
    {
        bool capture;
        float mode;
        bool input, spread, gate;
    } cases[] = {
        { false, 0.0f, false, false, false },
        { false, 2.0f, false, false, false },
        { true, 0.0f, true, false, true },
        { true, 1.0f, true, true, true },
        { true, 2.0f, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "capture " << c.capture << ", mode " << c.mode);
        FaceRig rig;
        if (c.capture)
        {
            ASSERT_TRUE(rig.processor.loadSlotFile(0, writeCapture("a.nam", "A", "amp")));
        }
        rig.setPlain("second", c.mode);
        rig.face->tickForTesting();
        auto& face = *rig.face;
        EXPECT_EQ(face.getKnob(0).isEnabled(), c.input);
        EXPECT_EQ(face.getKnob(2).isEnabled(), c.input);
        EXPECT_EQ(face.getKnob(1).isEnabled(), c.spread);
        EXPECT_EQ(face.getGateChip()->active, c.gate);
        // The second switch, plate 2 and the door follow the mode alone; the rows without a
        // capture prove that the capture plays no part.
        const bool second = c.mode != 0.0f;
        EXPECT_EQ(face.getSecondSwitch().isEnabled(), true);
        EXPECT_EQ(face.getSecondSwitch().getToggleState(), second);
        EXPECT_EQ(alphaByte(face.getPlate(2)), second ? 255 : 89);
        EXPECT_EQ(alphaByte(face.getSecondDoor()), second ? 255 : 89);
        EXPECT_EQ(face.getPlate(2).isEnabled(), second);
        EXPECT_FALSE(face.getPlate(3).isEnabled()) << "no second amp of its own";
    }
}

TEST(FaceEnabling, AMonoOutputDimsTheSecondPlayerButTheDoorStillOpens)
{
    FaceRig rig(true);
    ASSERT_TRUE(rig.processor.loadSlotFile(0, writeCapture("a.nam", "A", "amp")));
    rig.setPlain("second", 2.0f);
    // Slot 2 is filled and the mode is 2, so the dimming below can only come from the mono output,
    // not from an empty second player.
    ASSERT_TRUE(rig.processor.loadSlotFile(2, writeCapture("b.nam", "B", "amp")));
    rig.face->tickForTesting();
    auto& face = *rig.face;

    EXPECT_FALSE(face.getSecondSwitch().isEnabled());
    EXPECT_FALSE(face.getKnob(1).isEnabled());
    EXPECT_TRUE(face.getKnob(0).isEnabled());
    for (auto* dimmed : std::initializer_list<juce::Component*> { &face.getPlate(2), &face.getPlate(3), &face.getSecondDoor() })
        EXPECT_EQ(alphaByte(*dimmed), 89) << dimmed->getName();

    pressCentre(face.getPlate(2));
    pressCentre(face.getPlate(3));
    EXPECT_FALSE(face.getTray().isVisible()) << "plates 2 and 3 ignore clicks";
    pressCentre(face.getSecondSwitch());
    EXPECT_EQ(rig.plain("second"), 2.0f) << "the disabled switch ignores presses";

    pressCentre(face.getSecondDoor());
    ASSERT_NE(face.getSecondCard(), nullptr);
    EXPECT_TRUE(face.getSecondCard()->isVisible());
    // The last child is drawn in front, so the card must have the highest index.
    EXPECT_EQ(face.getIndexOfChildComponent(face.getSecondCard()), face.getNumChildComponents() - 1);
    galdris_ui_test::press(*face.getSecondCard(), { 10.0f, 10.0f }); // on the veil above the card
    EXPECT_FALSE(face.getSecondCard()->isVisible());
}

// The mode label lies in the cached layer: its accent or mono grey, as red less blue at its most.
int modeLabelWarmth(const juce::Image& image)
{
    // No difference can be lower than -255, so the first pixel read sets the real starting value.
    int warmest = -255;
    for (int y = 690; y < 706; ++y)
        for (int x = 215; x < 280; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            warmest = juce::jmax(warmest, c.getRed() - c.getBlue());
        }
    return warmest;
}

TEST(FaceEnabling, AnOutputTurnedMonoUnderAnOpenFaceShowsOnTheNextTick)
{
    FaceRig rig;
    ASSERT_TRUE(rig.processor.loadSlotFile(0, writeCapture("a.nam", "A", "amp")));
    rig.face->tickForTesting();
    ASSERT_TRUE(rig.face->getSecondSwitch().isEnabled());
    const int accentWarmth = modeLabelWarmth(galdris_ui_test::paintFace(*rig.face));
    EXPECT_GT(accentWarmth, 40) << "ONE AMP in the accent";
    // Taken after the first paint, so the count already holds that render and the later check
    // finds exactly one more.
    const int renders = rig.face->cacheRenderCount();

    rig.prepare(true); // the mode stays "One amp"; only the mono flag moves
    rig.face->tickForTesting();
    EXPECT_FALSE(rig.face->getSecondSwitch().isEnabled());
    const auto lastRepaint = rig.face->lastTickRepaints();
    ASSERT_FALSE(lastRepaint.empty());
    // The label is part of the cached layer, so the tick must ask for the whole face and not just
    // the switch.
    EXPECT_EQ(lastRepaint.back(), rig.face->getLocalBounds());
    const int monoWarmth = modeLabelWarmth(galdris_ui_test::paintFace(*rig.face));
    EXPECT_EQ(rig.face->cacheRenderCount(), renders + 1);
    EXPECT_LT(monoWarmth, 12) << "ONE AMP in the mono grey";

    // Back to stereo, to show that the change works in both directions on one open face.
    rig.prepare(false);
    rig.face->tickForTesting();
    EXPECT_TRUE(rig.face->getSecondSwitch().isEnabled());
    EXPECT_GT(modeLabelWarmth(galdris_ui_test::paintFace(*rig.face)), 40);
}
} // namespace
