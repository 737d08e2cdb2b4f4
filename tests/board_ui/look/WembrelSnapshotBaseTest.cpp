/*
 * Checks what the knob and footswitch draw when WEMBREL_SNAPSHOT_BASE is set: their drawn looks
 * stay complete, while their image looks leave out the pointer and the glow ring. One test renders
 * a pair of widgets before the pictures are loaded and a second pair after, then samples pixels
 * where those parts would be. The order cannot be turned round, because the first half asserts
 * that no pictures are present.
 */
#include "board_ui/look/Palette.h"
#include "board_ui/look/Resources.h"
#include "board_ui/look/WembrelAssets.h"
#include "board_ui/widgets/BrassKnob.h"
#include "board_ui/widgets/FootSwitch.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace board_ui_test;

constexpr float pi = juce::MathConstants<float>::pi;

struct Widgets
{
    wembrel_ui::BrassKnob look;
    juce::Slider knob;
    wembrel_ui::FootSwitch foot;

    Widgets()
    {
        knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob.setRotaryParameters(1.2f * pi, 2.8f * pi, true);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange(0.0, 1.0);
        knob.setValue(0.5, juce::dontSendNotification);
        knob.setLookAndFeel(&look);
        knob.setBounds(0, 0, 88, 88);
        foot.setToggleState(true, juce::dontSendNotification);
        foot.setBounds(0, 0, 68, 68);
    }
    // The slider does not own its look, so it lets go of it before the members are destroyed.
    ~Widgets() { knob.setLookAndFeel(nullptr); }
};

void loadAssets()
{
    int knobSize = 0, footSize = 0;
    const char* knob = board::resourceByFileName("knob.png", knobSize);
    const char* foot = board::resourceByFileName("foot.png", footSize);
    // Null nails are enough here: the presence check after loading passes with the knob and foot
    // pictures alone.
    const void* nails[4] {};
    const size_t sizes[4] {};
    wembrel_ui::setAssets(knob, static_cast<size_t>(knobSize), foot, static_cast<size_t>(footSize), nails, sizes);
}

// Runs in a CTest entry of its own that sets WEMBREL_SNAPSHOT_BASE (read once per process),
// so the drawn looks are checked before the pictures load in the same process.
TEST(WembrelSnapshotBase, ImageLooksShowOnlyTheBasesDrawnLooksStay)
{
    if (std::getenv("WEMBREL_SNAPSHOT_BASE") == nullptr)
        GTEST_SKIP() << "runs with WEMBREL_SNAPSHOT_BASE set";
    ASSERT_TRUE(wembrel_ui::snapshotBase());
    ASSERT_FALSE(wembrel_ui::assetsPresent());

    // The drawn pointer is sampled at 0.4 of 41 px above the centre: 44 - 16.4 = 27.6, so row 28.
    const int pointerY = juce::roundToInt(44.0f - 0.4f * 41.0f);
    {
        Widgets drawn;
        const auto knob = render(drawn.knob, "snapshot-base-knob-drawn");
        EXPECT_TRUE(near(meanAround(knob, { 44, pointerY }, 0), rgbOf(board::palette::knob::drawnPointer), 10.0)) << "drawn pointer stays";
        const auto foot = render(drawn.foot, "snapshot-base-foot-drawn");
        // The lit cap's amber edge at k = 0.86 r.
        EXPECT_GT(foot.getPixelAt(34 + 27, 34).getRed(), 200) << "drawn lit edge stays";
    }

    loadAssets();
    ASSERT_TRUE(wembrel_ui::assetsPresent());
    Widgets image;
    const auto knob = render(image.knob, "snapshot-base-knob-image");
    // Here the radius is 43 px: 44 - 17.2 = 26.8, row 27. Zero alpha means that nothing was
    // painted there.
    EXPECT_EQ(knob.getPixelAt(44, juce::roundToInt(44.0f - 0.4f * 43.0f)).getAlpha(), 0) << "no pointer";
    const auto foot = render(image.foot, "snapshot-base-foot-image");
    EXPECT_EQ(foot.getPixelAt(34 + 24, 34).getAlpha(), 0) << "no glow ring";
}
} // namespace
