/*
 * Checks how a face designed at 380 x 752 is fitted into other sizes, and how its knobs are tied
 * to parameters. The fitting numbers are first tested on fitFace alone, then again through a real
 * face whose children must land where the same scale and offsets put them. Each test that needs a
 * face builds its own FaceRig, so sizes and parameter values do not carry over between tests.
 */
#include "galdris_ui/face/FaceLayout.h"
#include "tests/galdris_ui/face/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using galdris_ui::faceLayout;
using galdris_ui::fitFace;

// The scale is the smaller of width / 380 and height / 752, and each offset is half of what is
// left over. For 760 x 1000 that is min(2, 1.3298), so the design is 505.32 wide and (760 -
// 505.32) / 2 = 127.34 remains at each side. When a side is zero the scale falls back to 1 and the
// offsets still centre the design: (0 - 380) / 2 = -190.
TEST(FaceLayout, FitsTheCanvasCentredAndNeverDividesByZero)
{
    const struct
    {
        float width, height;
        float scale, offsetX, offsetY;
    } cases[] = {
        { 380.0f, 752.0f, 1.0f, 0.0f, 0.0f },
        { 760.0f, 1504.0f, 2.0f, 0.0f, 0.0f },
        { 760.0f, 1000.0f, 1000.0f / 752.0f, 127.34043f, 0.0f }, // bars at the sides
        { 380.0f, 1000.0f, 1.0f, 0.0f, 124.0f },                 // bars above and below
        { 404.0f, 800.0f, 1.0631579f, 0.0f, 0.2526f },           // the board's focus view
        { 0.0f, 0.0f, 1.0f, -190.0f, -376.0f },
        { 0.0f, 800.0f, 1.0f, -190.0f, 24.0f },
    };
    const auto layout = faceLayout();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto fit = fitFace(layout, c.width, c.height);
        EXPECT_NEAR(fit.scale, c.scale, 1e-5f);
        EXPECT_TRUE(std::isfinite(fit.scale));
        EXPECT_NEAR(fit.offsetX, c.offsetX, 1e-3f);
        EXPECT_NEAR(fit.offsetY, c.offsetY, 1e-3f);
    }
}

TEST(FaceLayout, ChildrenSitAtTheirDesignRectanglesTimesTheScale)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    ASSERT_EQ(face.getWidth(), 380);
    ASSERT_EQ(face.getHeight(), 752);

    // The pointers are taken once and used again after the resize, so setSize has to move the
    // existing children, not replace them.
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> at380, at760;
    } cases[] = {
        { &face.getPlate(0), { 40, 260, 148, 70 }, { 80, 520, 296, 140 } },
        { &face.getPlate(1), { 40, 346, 148, 70 }, { 80, 692, 296, 140 } },
        { &face.getPlate(2), { 192, 260, 148, 70 }, { 384, 520, 296, 140 } },
        { &face.getPlate(3), { 192, 346, 148, 70 }, { 384, 692, 296, 140 } },
        { &face.getEngageSwitch(), { 95, 622, 76, 76 }, { 190, 1244, 152, 152 } },
        { &face.getSecondSwitch(), { 209, 622, 76, 76 }, { 418, 1244, 152, 152 } },
        { face.getGateChip(), { 40, 446, 300, 24 }, { 80, 892, 600, 48 } },
        { &face.getKnob(0), { 54, 496, 64, 64 }, { 108, 992, 128, 128 } },
        { &face.getKnob(1), { 158, 496, 64, 64 }, { 316, 992, 128, 128 } },
        { &face.getKnob(2), { 262, 496, 64, 64 }, { 524, 992, 128, 128 } },
        { &face.getSecondDoor(), { 195, 240, 142, 18 }, { 390, 480, 284, 36 } },
        { &face.getPowerLamp(), { 18, 17, 30, 30 }, { 36, 34, 60, 60 } },
        { &face.getPresetBox(), { 84, 18, 170, 28 }, { 168, 36, 340, 56 } },
        { &face.getPresetPanel(), { 38, 66, 304, 132 }, { 76, 132, 608, 264 } },
        { &face.getTray(), { 20, 160, 340, 452 }, { 40, 320, 680, 904 } },
        { face.getSecondCard(), { 0, 0, 380, 752 }, { 0, 0, 760, 1504 } }, // over the preset bar too
    };
    for (const auto& c : cases)
    {
        // Two of the getters return pointers that may be null. The assertion ends the whole test,
        // so the second loop can dereference them without asking again.
        ASSERT_NE(c.child, nullptr);
        EXPECT_EQ(c.child->getBoundsInParent(), c.at380) << c.child->getName();
    }
    face.setSize(760, 1504);
    for (const auto& c : cases)
        EXPECT_EQ(c.child->getBoundsInParent(), c.at760) << c.child->getName();

    // Letterboxed: 760 x 1000 leaves bars of 127.34 at both sides.
    face.setSize(760, 1000);
    EXPECT_NEAR(face.fit().scale, 1000.0f / 752.0f, 1e-6f);
    EXPECT_NEAR(face.fit().offsetX, 127.34043f, 1e-3f);
    const auto plate = face.getPlate(0).getBoundsInParent();
    // Bounds are whole pixels while the exact edges are 180.53 and 377.34. Rounding outwards gives
    // 180 to 378, a width of 198 against the exact 196.81, which is why the width is allowed more
    // slack than the position.
    EXPECT_NEAR(plate.getX(), 127.34 + 40.0 * 1000.0 / 752.0, 1.0);
    EXPECT_NEAR(plate.getWidth(), 148.0 * 1000.0 / 752.0, 2.0); // the pixels it touches

    face.setSize(0, 0);
    EXPECT_EQ(face.fit().scale, 1.0f);
    EXPECT_EQ(face.fit().offsetX, -190.0f);
    EXPECT_EQ(face.fit().offsetY, -376.0f);
    // At scale 1 with negative offsets, plate 0 keeps its design size and moves to 40 - 190 = -150
    // and 260 - 376 = -116.
    EXPECT_EQ(face.getPlate(0).getBoundsInParent(), juce::Rectangle<int>(-150, -116, 148, 70));
}

TEST(FaceLayout, KnobsAreBoundToTheirParametersAndOnlySpreadHasTwoHands)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    // The order has to match the knob indices, since ids[i] is compared with getKnob(i).
    const char* ids[] = { "input", "spread", "output" };
    const float targets[] = { 0.25f, 0.125f, 0.75f };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(ids[i]);
        auto& knob = face.getKnob(i);
        EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        const auto rotary = knob.getRotaryParameters();
        // JUCE measures these angles clockwise from twelve o'clock, so the knob sweeps 1.5 pi, or
        // 270 degrees, from lower left to lower right.
        EXPECT_FLOAT_EQ(rotary.startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ(rotary.endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
        EXPECT_TRUE(rotary.stopAtEnd);
        EXPECT_EQ(knob.getProperties().contains("hands"), i == 1);
        // The synchronous notification makes the parameter change before the next line reads it.
        // The way back then uses 0.5, which is none of the targets, so a knob that ignored its
        // parameter would fail.
        knob.setValue(targets[i], juce::sendNotificationSync);
        EXPECT_NEAR(rig.plain(ids[i]), targets[i], 1e-3f);
        rig.setPlain(ids[i], 0.5f);
        EXPECT_NEAR(knob.getValue(), 0.5, 1e-3) << "the knob follows its parameter";
    }
}
} // namespace
