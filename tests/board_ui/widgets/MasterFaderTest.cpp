/*
 * Checks the master level fader against a real board parameter: what it reads out, how a pointer
 * position becomes a level, and that a drag reaches the host as one gesture, begun and ended.
 * FaderRig ties a fader to the "master" parameter and lets GestureCounter listen there, so a test
 * sends mouse events to the fader and reads the result at the parameter. At this height the
 * expected levels follow a straight line from +12 dB at y = 0 to -24 dB at y = 558, that is 12 -
 * 36 * y / 558.
 */
#include "board/BoardProcessor.h"
#include "board_ui/widgets/MasterFader.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// Counts the host-facing change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    bool open() const { return begins > ends; }
};

// A fader 618 pixels high (one pixel per design unit) on the board's "master".
struct FaderRig
{
    // The order of the members matters: master refers into the board and the fader is built on
    // master, so the board comes first and is destroyed last.
    std::unique_ptr<BoardProcessor> board = quorvane_test::makeStandaloneBoard();
    juce::RangedAudioParameter& master = *board->parameters.getParameter("master");
    std::unique_ptr<MasterFader> fader = std::make_unique<MasterFader>(master);
    GestureCounter gestures;

    FaderRig()
    {
        fader->setBounds(0, 0, 120, 618);
        master.addListener(&gestures);
    }
    // The parameter holds the listener by address, so it is taken off before gestures is
    // destroyed.
    ~FaderRig() { master.removeListener(&gestures); }
    float level() const { return master.convertFrom0to1(master.getValue()); }
};

TEST(MasterFader, ReadoutRoundsToWholeDecibelsAndMutesAtTheBottom)
{
    struct Case
    {
        float value;
        const char* expected;
    };
    // Halves round away from zero (11.5 to +12, -2.5 to -3), and a rounded zero reads "+0 dB" from
    // either side. MUTE starts slightly above the bottom: -23.95 is muted, while -23.9 still reads
    // "-24 dB".
    const Case cases[] = { { -0.4f, "+0 dB" }, { 0.4f, "+0 dB" },   { -0.6f, "-1 dB" },  { 11.5f, "+12 dB" }, { -2.5f, "-3 dB" },
                           { -23.9f, "-24 dB" }, { -24.0f, "MUTE" }, { -23.95f, "MUTE" }, { 12.0f, "+12 dB" } };
    for (const auto& c : cases)
        EXPECT_EQ(MasterFader::readout(c.value, -24.0f), juce::String(c.expected)) << c.value;
}

TEST(MasterFader, PressSetsTheLevelFromTheTrackAndIgnoresTheCaption)
{
    struct Case
    {
        float y;
        float expected;
        const char* readout;
    };
    // At y = 186 the level is 12 - 36 * 186 / 558 = 0 dB. At 563, a little below the end of the
    // scale, a press still counts and is clamped to -24 dB.
    const Case cases[] = { { 0.0f, 12.0f, "+12 dB" }, { 186.0f, 0.0f, "+0 dB" }, { 558.0f, -24.0f, "MUTE" }, { 563.0f, -24.0f, "MUTE" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        FaderRig rig;
        // +6 dB matches none of the expected levels, so an ignored press would show. Setting the
        // value this way opens no gesture, so the counts below belong to the press.
        rig.master.setValueNotifyingHost(rig.master.convertTo0to1(6.0f));
        Mouse mouse(*rig.fader);
        mouse.press({ 60.0f, c.y });
        EXPECT_NEAR(rig.level(), c.expected, 0.05f);
        EXPECT_NEAR(rig.fader->getValue(), c.expected, 0.05f);
        EXPECT_EQ(MasterFader::readout(rig.fader->getValue(), -24.0f), juce::String(c.readout));
        mouse.release({ 60.0f, c.y });
        EXPECT_EQ(rig.gestures.begins, 1);
        EXPECT_EQ(rig.gestures.ends, 1);
    }

    FaderRig rig;
    rig.master.setValueNotifyingHost(rig.master.convertTo0to1(6.0f));
    Mouse mouse(*rig.fader);
    // The press decides: begun on the caption at 569, the drag stays without effect even when the
    // pointer moves up onto the track at 100.
    mouse.press({ 60.0f, 569.0f });
    mouse.drag({ 60.0f, 100.0f });
    mouse.release({ 60.0f, 100.0f });
    EXPECT_EQ(rig.gestures.begins, 0);
    EXPECT_NEAR(rig.level(), 6.0f, 0.01f);
    EXPECT_FALSE(rig.fader->isDragging());
}

TEST(MasterFader, OneDragIsOneGestureEvenWhenReleasedOutside)
{
    FaderRig rig;
    Mouse mouse(*rig.fader);
    mouse.press({ 60.0f, 300.0f });
    for (float y = 290.0f; y >= 100.0f; y -= 10.0f)
        mouse.drag({ 60.0f, y });
    EXPECT_EQ(rig.gestures.begins, 1);
    EXPECT_EQ(rig.gestures.ends, 0);
    // On the track's slope y = -50 would give 12 + 36 * 50 / 558 = 15.2 dB, above the range.
    mouse.drag({ 400.0f, -50.0f }); // beyond the top: clamped to the highest level
    EXPECT_NEAR(rig.level(), 12.0f, 0.05f);
    mouse.release({ 400.0f, -50.0f });
    EXPECT_EQ(rig.gestures.begins, 1);
    EXPECT_EQ(rig.gestures.ends, 1);
    EXPECT_FALSE(rig.fader->isDragging());
}

TEST(MasterFader, DoubleClickAnywhereReturnsToZeroAsAClosedGesture)
{
    for (const float y : { 600.0f, 50.0f }) // the readout, the track
    {
        SCOPED_TRACE(y);
        FaderRig rig;
        rig.master.setValueNotifyingHost(rig.master.convertTo0to1(-10.0f));
        Mouse(*rig.fader).doubleClick({ 60.0f, y });
        EXPECT_NEAR(rig.level(), 0.0f, 0.05f);
        EXPECT_EQ(rig.fader->getValue(), 0.0f);
        // At least one rather than exactly one: the clicks may open gestures of their own, and
        // what matters is that the begins and ends balance.
        EXPECT_GE(rig.gestures.begins, 1);
        EXPECT_EQ(rig.gestures.begins, rig.gestures.ends);
        EXPECT_FALSE(rig.fader->isDragging());
    }
}

TEST(MasterFader, DestroyedMidDragEndsItsGesture)
{
    FaderRig rig;
    Mouse mouse(*rig.fader);
    mouse.press({ 60.0f, 300.0f });
    mouse.drag({ 60.0f, 200.0f });
    ASSERT_TRUE(rig.gestures.open());
    // The board and its parameter outlive the fader here, so the fader can still end the gesture
    // while it is being destroyed.
    rig.fader.reset();
    EXPECT_EQ(rig.gestures.begins, 1);
    EXPECT_EQ(rig.gestures.ends, 1);
}

TEST(MasterFader, AutomationMovesTheCap)
{
    FaderRig rig;
    // Two pixels below the top, in the middle of the 120 px width. At the initial 0 dB the cap is
    // around y = 186 and leaves this point to the slot.
    const auto top = juce::Point<int>(60, 2);
    EXPECT_LT(render(*rig.fader, "fader-0db").getPixelAt(top.x, top.y).getRed(), 60) << "the slot is dark at the top";

    rig.master.setValueNotifyingHost(1.0f); // the host moves it to +12 dB
    EXPECT_NEAR(rig.fader->getValue(), 12.0f, 0.01f);
    const auto image = render(*rig.fader, "fader-12db");
    EXPECT_GT(image.getPixelAt(top.x, top.y).getRed(), 150) << "the brass cap sits at the top";
    // The 0 dB tick stays a third of the way down, left of the slot.
    EXPECT_TRUE(near(meanAround(image, { 60 - 6 - 12, 186 }, 1), rgbOf(0xFFC39B46), 30.0));
}

TEST(MasterFader, EditorPlacesItOnTheMasterParameter)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto* fader = rig.editor->getFader();
    ASSERT_NE(fader, nullptr);
    // The size is the rig's 120 x 618 scaled by about 1.142.
    EXPECT_EQ(fader->getBounds(), juce::Rectangle<int>(1129, 75, 137, 706));
    EXPECT_EQ(fader->getParameter().getParameterID(), juce::String("master"));
    const int index = rig.editor->getIndexOfChildComponent(fader);
    // In JUCE a higher child index is drawn in front, so the fader has to come after both
    // siblings.
    EXPECT_GT(index, rig.editor->getIndexOfChildComponent(&rig.editor->getHousePill()));
    EXPECT_GT(index, rig.editor->getIndexOfChildComponent(&rig.editor->getFocus())) << "the focus view rises above it only when shown";
}
} // namespace
