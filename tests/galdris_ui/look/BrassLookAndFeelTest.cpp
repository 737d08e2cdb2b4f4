/*
 * Checks where a knob's pointers stand and how a disabled knob fades, first on the angle
 * arithmetic and then on rendered pixels. A Knob pairs a 64-pixel rotary slider with its own look,
 * render paints it over a transparent ground, and pixelAt picks the spot to test by angle and
 * distance from the centre. The slider's "hands" property switches from one pointer to two.
 */
#include "galdris_ui/face/FaceColours.h"
#include "galdris_ui/look/BrassLookAndFeel.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

struct Knob
{
    Knob(bool twoHands, double value)
    {
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 1.0);
        slider.setValue(value, juce::dontSendNotification);
        if (twoHands)
            slider.getProperties().set("hands", 1);
        slider.setLookAndFeel(&brass);
        slider.setBounds(0, 0, 64, 64);
    }
    ~Knob() { slider.setLookAndFeel(nullptr); }

    // Declared before the slider and so destroyed after it: setLookAndFeel takes no ownership, and
    // the look must outlive its user.
    galdris_ui::BrassLookAndFeel brass;
    juce::Slider slider;
};

// A pixel at an angle (clockwise from up) and a fraction of R from the 64-pixel knob's centre.
juce::Colour pixelAt(const juce::Image& image, float angle, float fractionOfR)
{
    const float r = 29.0f * fractionOfR; // R = 64/2 - 3
    // Up is minus y in the image. At pi/4 and 0.6, r is 17.4 and the pixel is (44, 20).
    return image.getPixelAt(juce::roundToInt(32.0f + r * std::sin(angle)), juce::roundToInt(32.0f - r * std::cos(angle)));
}

bool isPointer(juce::Colour c)
{
    const auto pointer = juce::Colour(galdris_ui::colours::knobPointer);
    return std::abs(c.getRed() - pointer.getRed()) < 12 && std::abs(c.getGreen() - pointer.getGreen()) < 12
           && std::abs(c.getBlue() - pointer.getBlue()) < 12;
}

TEST(BrassKnob, HandAnglesSpreadFromTwelveOrFollowTheRotaryArc)
{
    juce::Slider twoHanded, oneHanded;
    // Set without a value, where Knob sets 1: the property's presence decides, not what it holds.
    twoHanded.getProperties().set("hands", {});
    struct Case
    {
        float position;
        float first;
        float second;
    };
    // Each hand stands position x pi/2 away from twelve, so 0.5 gives pi/4 to either side.
    for (const auto& c : { Case { 0.0f, 0.0f, 0.0f }, Case { 0.5f, -pi / 4.0f, pi / 4.0f }, Case { 1.0f, -pi / 2.0f, pi / 2.0f } })
    {
        // Whatever the rotary angles.
        const auto [first, second] = galdris_ui::handAngles(twoHanded, c.position, 1.2f, 5.0f);
        EXPECT_NEAR(first, c.first, 1e-6f);
        EXPECT_NEAR(second, c.second, 1e-6f);
    }
    const auto [pointer, none] = galdris_ui::handAngles(oneHanded, 0.25f, 1.0f, 5.0f);
    // 1 + 0.25 x (5 - 1) = 2. NaN marks that there is no second hand.
    EXPECT_FLOAT_EQ(pointer, 2.0f);
    EXPECT_TRUE(std::isnan(none));
}

TEST(BrassKnob, TwoHandsAtHalfStandAtPlusAndMinusFortyFive)
{
    Knob knob(true, 0.5);
    const auto image = galdris_ui_test::render(knob.slider);
    EXPECT_TRUE(isPointer(pixelAt(image, pi / 4.0f, 0.6f)));
    EXPECT_TRUE(isPointer(pixelAt(image, -pi / 4.0f, 0.6f)));
    EXPECT_FALSE(isPointer(pixelAt(image, 0.0f, 0.6f)));

    Knob one(false, 0.5); // one pointer at the middle of JUCE's default arc: twelve o'clock
    const auto single = galdris_ui_test::render(one.slider);
    EXPECT_TRUE(isPointer(pixelAt(single, 0.0f, 0.6f)));
    EXPECT_FALSE(isPointer(pixelAt(single, pi / 4.0f, 0.6f)));
}

TEST(BrassKnob, DisabledKnobOrParentDrawsEveryLayerAtThirtyEightPercent)
{
    // Lower right, inside the body, clear of ticks, centre disc, pointer and glint: shadow and body only.
    const float angle = 5.0f * pi / 8.0f, fraction = 0.65f;
    // At value 0 the pointer rests at the lower left, away from the probed spot.
    Knob enabled(false, 0.0);
    EXPECT_EQ(pixelAt(galdris_ui_test::render(enabled.slider), angle, fraction).getAlpha(), 255);

    Knob disabled(false, 0.0);
    disabled.slider.setEnabled(false);
    Knob inDisabledParent(false, 0.0);
    juce::Component parent;
    // The slider's own flag stays enabled here; it counts as disabled only through its parent.
    parent.addAndMakeVisible(inDisabledParent.slider);
    parent.setEnabled(false);
    for (auto* knob : { &disabled, &inDisabledParent })
    {
        const int alpha = pixelAt(galdris_ui_test::render(knob->slider), angle, fraction).getAlpha();
        // Fading the finished knob as one picture would give 97. Here shadow and body are each
        // faded, and their alphas add up to 157.
        EXPECT_NEAR(alpha, 157, 2); // 97 over 97: 97 + 97 x 158 / 255
    }
}
} // namespace
