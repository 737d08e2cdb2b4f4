/*
 * Checks the hit area and drawing of the round foot switch and the caption fitting and drawing of
 * the tray's pill button. Nothing here needs a whole face: each test sets bounds on a bare
 * component, then asks it directly or renders it to an image and probes pixels. The drawing tests
 * compare two states of the same control, so they hold relations such as dimming and not exact
 * colours.
 */
#include "galdris_ui/tray/TrayButton.h"
#include "galdris_ui/widgets/FootSwitch.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(FootSwitch, TakesPressesOnlyOnItsRoundCap)
{
    galdris_ui::FootSwitch foot;
    foot.setBounds(0, 0, 100, 60); // radius 60 x 0.5 / 1.4 = 21.43 around (50, 30)
    EXPECT_EQ(foot.getName(), "foot");
    EXPECT_TRUE(foot.hitTest(50, 30));
    // Hit tests take whole pixels: offsets whose distances straddle the radius of 21.43.
    struct Case
    {
        int dx, dy;
        bool hits; // distance
    };
    // In squares the limit is 21.43 x 21.43, about 459.2. The offsets 21, 4 (457) and 17, 13 (458)
    // lie just inside and 19, 10 (461) just outside, so a small change of radius or centre shows.
    const Case cases[] = {
        { 21, 0, true },   // 21
        { 21, 4, true },   // 21.38
        { 17, 13, true },  // 21.40
        { -13, -17, true },
        { 19, 10, false }, // 21.47
        { -10, 19, false },
        { 21, 5, false },  // 21.59
        { 22, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        EXPECT_EQ(foot.hitTest(50 + c.dx, 30 + c.dy), c.hits);
    }
    for (const auto& corner : { juce::Point<int> { 0, 0 }, { 99, 0 }, { 0, 59 }, { 99, 59 } })
        EXPECT_FALSE(foot.hitTest(corner.x, corner.y));
}

TEST(FootSwitch, DisabledDrawsAtThirtyEightPercentLitOrNot)
{
    for (const bool lit : { false, true })
    {
        SCOPED_TRACE(lit ? "lit" : "unlit");
        galdris_ui::FootSwitch foot;
        foot.setBounds(0, 0, 100, 60);
        foot.setToggleState(lit, juce::dontSendNotification);
        const auto bright = galdris_ui_test::render(foot);
        foot.setEnabled(false);
        const auto dim = galdris_ui_test::render(foot);
        // The pixels must be opaque while enabled, so the alpha left after disabling is the
        // dimming alone: 255 x 0.38 = 96.9, hence 97.
        for (const auto& probe : { juce::Point<int> { 50, 30 }, { 50, 10 }, { 35, 30 } }) // cap, well, cap
        {
            ASSERT_EQ(bright.getPixelAt(probe.x, probe.y).getAlpha(), 255);
            EXPECT_NEAR(dim.getPixelAt(probe.x, probe.y).getAlpha(), 97, 2);
        }
    }
}

TEST(TrayButton, LongCaptionLosesSpacingToPointSixThenSizeToSeven)
{
    galdris_ui::TrayButton button("IMPORT");
    button.setBounds(0, 0, 120, 21);
    auto fit = button.fitCaption();
    EXPECT_FLOAT_EQ(fit.tracking, 1.8f);
    EXPECT_FLOAT_EQ(fit.height, 9.0f);

    button.setLabel("SEARCH EVERY CAPTURE PACK");
    EXPECT_EQ(button.getButtonText(), "SEARCH EVERY CAPTURE PACK");
    fit = button.fitCaption();
    EXPECT_NEAR(fit.tracking, 0.6f, 1e-4f); // never 0.4, where a double loop would land
    // Size gives way only once the spacing is at its floor; here it lands somewhere from 7 up to
    // 9, in quarter steps below 9.
    EXPECT_LT(fit.height, 9.0f);
    EXPECT_GE(fit.height, 7.0f);
    EXPECT_FLOAT_EQ(std::fmod(9.0f - fit.height, 0.25f), 0.0f);

    button.setLabel("A CAPTION FAR FAR TOO LONG FOR ANY PILL AT ALL");
    fit = button.fitCaption();
    EXPECT_NEAR(fit.tracking, 0.6f, 1e-4f);
    // Seven is the floor even for a caption that still does not fit.
    EXPECT_FLOAT_EQ(fit.height, 7.0f);
}

TEST(TrayButton, ActiveButDisabledDrawsUnlitWithADimmerCaption)
{
    const auto draw = [](bool active, bool enabled)
    {
        galdris_ui::TrayButton button("LOAD");
        button.setBounds(0, 0, 80, 21);
        button.active = active;
        button.setEnabled(enabled);
        return galdris_ui_test::render(button, juce::Colours::black);
    };
    const auto lit = draw(true, true), unlit = draw(false, true), activeDisabled = draw(true, false);
    const auto fillProbe = juce::Point<int> { 10, 10 }; // inside the pill, left of the caption
    EXPECT_NE(lit.getPixelAt(fillProbe.x, fillProbe.y), unlit.getPixelAt(fillProbe.x, fillProbe.y));
    EXPECT_EQ(activeDisabled.getPixelAt(fillProbe.x, fillProbe.y), unlit.getPixelAt(fillProbe.x, fillProbe.y));

    const auto brightest = [](const juce::Image& image)
    {
        float best = 0.0f;
        // Rows 4 to 16 and columns 20 to 59 surround the middle of the 80 x 21 pill, where the
        // caption lies, and leave out its rim.
        for (int y = 4; y < 17; ++y)
            for (int x = 20; x < 60; ++x)
                best = juce::jmax(best, galdris_ui_test::brightness(image.getPixelAt(x, y)));
        return best;
    };
    // The two fills match at the probe above, so this ratio compares the captions: the disabled
    // one reaches about three quarters of the unlit brightness.
    EXPECT_NEAR(brightest(activeDisabled) / brightest(unlit), 0.75f, 0.05f);
}
} // namespace
