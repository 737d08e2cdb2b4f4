/*
 * Checks the angles of the brass knob, the loading of the pictures and what the knob and
 * footswitch draw with and without them. The helpers fetch the embedded pictures, hand them to
 * setAssets and render tile-sized widgets, whose pixels the tests then sample. Loaded pictures are
 * shared by the whole process and a later load does not replace them, so the loading tests first
 * assert that none are present and each need a process of their own.
 */
#include "board_ui/look/Palette.h"
#include "board_ui/look/Resources.h"
#include "board_ui/look/WembrelAssets.h"
#include "board_ui/widgets/BrassKnob.h"
#include "board_ui/widgets/FootSwitch.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace board_ui_test;

constexpr float pi = juce::MathConstants<float>::pi;

// A picture's bytes and length; the default, null and zero, stands for a picture left out of a
// load.
struct Data
{
    const char* bytes = nullptr;
    size_t size = 0;
};

Data resource(const char* fileName)
{
    int size = 0;
    const char* bytes = board::resourceByFileName(fileName, size);
    // A negative size would turn into a huge size_t, so it is clamped to zero first.
    return { bytes, static_cast<size_t>(std::max(size, 0)) };
}

void loadAssets(Data knob, Data foot)
{
    const void* nails[4] {};
    size_t sizes[4] {};
    for (int i = 0; i < 4; ++i)
    {
        const auto nail = resource(("nail_" + juce::String(i) + ".png").toRawUTF8());
        nails[i] = nail.bytes;
        sizes[i] = nail.size;
    }
    wembrel_ui::setAssets(knob.bytes, knob.size, foot.bytes, foot.size, nails, sizes);
}

// A tile-sized knob (88 x 88) at a position, drawn by the brass look.
struct KnobRig
{
    wembrel_ui::BrassKnob look;
    juce::Slider knob;

    explicit KnobRig(double value)
    {
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob.setRotaryParameters(1.2f * pi, 2.8f * pi, true);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange(0.0, 1.0);
        knob.setValue(value, juce::dontSendNotification);
        knob.setLookAndFeel(&look);
        knob.setBounds(0, 0, 88, 88);
    }
    // The slider refers to the look without owning it, so it is detached before either member
    // goes.
    ~KnobRig() { knob.setLookAndFeel(nullptr); }
};

// A tile-sized footswitch (68 x 68).
juce::Image renderFoot(bool on, const juce::String& name)
{
    wembrel_ui::FootSwitch foot;
    foot.setToggleState(on, juce::dontSendNotification);
    foot.setBounds(0, 0, 68, 68);
    return render(foot, name);
}

TEST(WembrelAngles, TicksSplitTheTravelAndThePointerMeetsTheEnds)
{
    // The travel is 1.6 pi in six equal steps, so tick 3 lies at 1.2 pi + 0.8 pi = 2 pi.
    const float start = 1.2f * pi, end = 2.8f * pi;
    for (int i = 0; i <= 6; ++i)
        EXPECT_NEAR(wembrel_ui::tickAngle(start, end, i), start + static_cast<float>(i) * (end - start) / 6.0f, 1e-6f) << i;
    EXPECT_NEAR(wembrel_ui::tickAngle(start, end, 3), 2.0f * pi, 1e-5f); // the middle tick stands at twelve
    EXPECT_FLOAT_EQ(wembrel_ui::pointerAngle(start, end, 0.0f), wembrel_ui::tickAngle(start, end, 0));
    EXPECT_FLOAT_EQ(wembrel_ui::pointerAngle(start, end, 1.0f), wembrel_ui::tickAngle(start, end, 6));
    // A quarter of the 1.6 pi travel is 0.4 pi.
    EXPECT_NEAR(wembrel_ui::pointerAngle(start, end, 0.25f), start + 0.4f * pi, 1e-6f);
}

TEST(WembrelAssets, ASecondLoadKeepsTheFirstImages)
{
    ASSERT_FALSE(wembrel_ui::assetsPresent()) << "needs a process of its own";
    loadAssets(resource("knob.png"), resource("foot.png"));
    ASSERT_TRUE(wembrel_ui::assetsPresent());
    const auto knob = wembrel_ui::knobImage(), foot = wembrel_ui::footImage();

    loadAssets(resource("foot.png"), resource("knob.png")); // other pictures in the other places
    // Image equality compares the shared pixel data, not the colours, so this holds only if the
    // very same image was kept.
    EXPECT_TRUE(wembrel_ui::knobImage() == knob);
    EXPECT_TRUE(wembrel_ui::footImage() == foot);
}

// Image looks need both base pictures: one alone leaves both widgets fully drawn.
void expectBothDrawn(const juce::String& what)
{
    EXPECT_FALSE(wembrel_ui::assetsPresent()) << what;
    KnobRig rig(0.5);
    const auto knob = render(rig.knob, "knob-drawn-" + what);
    // The rim below the centre, where the image look draws nothing (no tick at six o'clock).
    EXPECT_TRUE(near(meanAround(knob, { 44, 86 }, 0), rgbOf(board::palette::knob::rim), 4.0)) << what;
    EXPECT_GT(knob.getPixelAt(44, 86).getAlpha(), 240) << what;

    const auto foot = renderFoot(false, "foot-drawn-" + what);
    // The dark base ring between the cap (27.5 px) and the edge (32 px).
    EXPECT_TRUE(near(meanAround(foot, { 34, 64 }, 0), rgbOf(board::palette::foot::base), 4.0)) << what;
}

TEST(WembrelAssets, KnobPictureAloneLeavesBothWidgetsDrawn)
{
    ASSERT_FALSE(wembrel_ui::assetsPresent()) << "needs a process of its own";
    loadAssets(resource("knob.png"), {});
    expectBothDrawn("knob only");
    EXPECT_FALSE(wembrel_ui::knobImage().isValid()); // nothing was loaded at all
}

TEST(WembrelAssets, FootswitchPictureAloneLeavesBothWidgetsDrawn)
{
    ASSERT_FALSE(wembrel_ui::assetsPresent()) << "needs a process of its own";
    loadAssets({}, resource("foot.png"));
    expectBothDrawn("foot only");
    EXPECT_FALSE(wembrel_ui::footImage().isValid());
}

TEST(WembrelWidgets, ImageLooksDrawPointerTicksAndGlowOnly)
{
    ASSERT_FALSE(wembrel_ui::snapshotBase());
    loadAssets(resource("knob.png"), resource("foot.png"));
    ASSERT_TRUE(wembrel_ui::assetsPresent());

    KnobRig rig(0.5);
    const auto knob = render(rig.knob, "knob-image-look");
    // The radius comes to 43 px, so 0.4 r above the centre is 44 - 17.2 = 26.8, row 27.
    const float r = 44.0f * 43.0f / 44.0f;
    EXPECT_TRUE(near(meanAround(knob, { 44, juce::roundToInt(44.0f - 0.4f * r) }, 0), rgbOf(board::palette::knob::pointer), 10.0))
        << "upright pointer at 0.5";
    EXPECT_EQ(knob.getPixelAt(44, 86).getAlpha(), 0) << "no rim: the tile draws the base picture";
    // The first tick, on the start angle, 0.9 r out.
    const float a = 1.2f * pi;
    // At 1.2 pi the sine is about -0.588 and the cosine -0.809, and 0.905 r is 38.9 px, so the
    // tick is sought around (21, 75), below and left of the centre.
    const juce::Point<int> tick { juce::roundToInt(44.0f + 0.905f * r * std::sin(a)), juce::roundToInt(44.0f - 0.905f * r * std::cos(a)) };
    // The strongest alpha of the 3 x 3 block is taken, since rounding and soft edges can leave the
    // exact pixel faint.
    int strongest = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            strongest = std::max(strongest, static_cast<int>(knob.getPixelAt(tick.x + dx, tick.y + dy).getAlpha()));
    EXPECT_GT(strongest, 100) << "the first tick";

    const int ring = 24; // the solid ring covers 24.1 to 25.7 px from the centre
    const auto on = renderFoot(true, "foot-image-look-on");
    // Pixel 58 has its centre at 58.5, which is 24.5 px from the middle and so inside the solid
    // ring.
    EXPECT_GT(on.getPixelAt(34 + ring, 34).getAlpha(), 200) << "glow ring when on";
    const auto off = renderFoot(false, "foot-image-look-off");
    EXPECT_EQ(off.getPixelAt(34 + ring, 34).getAlpha(), 0) << "nothing when off";
}
} // namespace
