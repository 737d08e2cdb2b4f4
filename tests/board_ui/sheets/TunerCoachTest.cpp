/*
 * Checks the tuner coach card of the board editor: when it opens, where it sits, and which clicks,
 * hovers and views take it away. The card has two forms, told apart by its public sticky flag: one
 * stays until it is dismissed, the other is a hint that comes and goes with the mouse over the
 * jack. Each editor comes from makeCoachedEditor, which prepares the saved setting and the
 * environment variable before the editor exists. Dismissing the card by its button or by opening
 * the tuner writes tunerCoachSeen to the board's settings, which decide whether a later editor
 * opens it.
 */
#include "board_ui/sheets/TunerCoach.h"
#include "board_ui/widgets/InJack.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// A board whose "tunerCoachSeen" is set as asked, then its editor with QUORVANE_BOARD_COACH.
EditorRig makeCoachedEditor(bool seen, const char* coachVariable)
{
    if (coachVariable != nullptr)
        setVariable("QUORVANE_BOARD_COACH", coachVariable);
    else
        clearVariable("QUORVANE_BOARD_COACH");
    EditorRig rig;
    rig.board = quorvane_test::makeStandaloneBoard();
    // Both inputs have to be in place before createEditor, because nothing after that call hands
    // them to the editor.
    rig.board->saveSetting("tunerCoachSeen", seen);
    rig.editor.reset(dynamic_cast<BoardEditor*>(rig.board->createEditor()));
    // Cleared again so that the value does not reach editors made later in the same process.
    clearVariable("QUORVANE_BOARD_COACH");
    return rig;
}

// Visibility alone is not enough, since the hover hint shows the same component with sticky off.
bool stickyShowing(BoardEditor& editor) { return editor.getCoach().isVisible() && editor.getCoach().sticky; }

TEST(InJack, OnlyItsTwoCirclesTakeTheMouse)
{
    board::InJack jack;
    jack.setSize(77, 77);
    const struct
    {
        // One centred circle could not give these results: from the centre at 38.5, the point (58,
        // 54) is about 24.9 pixels away and hits, while (38, 18) is only 20.5 away and misses.
        int x, y;
        bool hit;
    } cases[] = { { 0, 0, false },    { 76, 0, false },  { 0, 76, false },  { 76, 76, false },
                  { 38, 38, true },   { 58, 54, true },  { 38, 20, true },  { 38, 18, false } };
    for (const auto& c : cases)
        EXPECT_EQ(jack.hitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;
}

TEST(TunerCoach, StartTable)
{
    // With the variable unset the saved setting decides; "0" keeps the card closed and "1" opens
    // it, whatever was saved.
    const struct
    {
        bool seen;
        const char* variable;
        bool sticky;
    } cases[] = { { false, nullptr, true }, { false, "0", false }, { false, "1", true },
                  { true, nullptr, false },  { true, "0", false },  { true, "1", true } };
    for (const auto& c : cases)
    {
        auto rig = makeCoachedEditor(c.seen, c.variable);
        EXPECT_EQ(stickyShowing(*rig.editor), c.sticky) << c.seen << " " << (c.variable != nullptr ? c.variable : "unset");
    }
}

TEST(TunerCoach, PlacedBesideTheJackAndRePlacedOnResize)
{
    auto rig = makeCoachedEditor(false, nullptr);
    auto& editor = *rig.editor;
    EXPECT_EQ(editor.getJack().getBounds(), editor.toEditor({ 33.5f, 162.5f, 77.0f, 77.0f }));
    EXPECT_EQ(editor.getCoach().getBounds(), juce::Rectangle<int>(107, 175, 378, 286));
    editor.setSize(880, 550);
    // The rectangle shrinks with the editor: 880 / 1280 is 0.6875, and 107, 175, 378 and 286 times
    // that round to 74, 120, 260 and 197.
    EXPECT_EQ(editor.getCoach().getBounds(), juce::Rectangle<int>(74, 120, 260, 197));

    auto& coach = editor.getCoach();
    const float k = coach.unit();
    const float stickyHeight = coach.cardBounds().getHeight();
    coach.sticky = false;
    EXPECT_NEAR(stickyHeight - coach.cardBounds().getHeight(), 18.3f * k, 0.01f * k);
    // Laid out at a unit of 1, the height comes back in units and is multiplied by k before it is
    // compared with pixels.
    const float bodyHeight = board::TunerCoach::layoutBody(1.0f).getHeight();
    EXPECT_NEAR(coach.cardBounds().getHeight(), (bodyHeight + 26.6f + 8.7f) * k, 0.01f * k);
    EXPECT_GT(bodyHeight, 7.2f * 2) << "the body wraps to several lines";
}

TEST(TunerCoach, HoverHintComesAndGoesButTheStickyCardStays)
{
    auto rig = makeCoachedEditor(true, nullptr);
    auto& editor = *rig.editor;
    auto& jack = editor.getJack();
    ASSERT_FALSE(editor.getCoach().isVisible());
    jack.mouseEnter({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &jack, &jack, {}, {}, {}, 1, false });
    EXPECT_TRUE(editor.getCoach().isVisible());
    EXPECT_FALSE(editor.getCoach().sticky);
    jack.onHover(false);
    EXPECT_FALSE(editor.getCoach().isVisible());

    // A fresh editor is needed here, as the first one was made with the card already seen and so
    // has no sticky card.
    auto first = makeCoachedEditor(false, nullptr);
    first.editor->getJack().onHover(true);
    first.editor->getJack().onHover(false);
    EXPECT_TRUE(stickyShowing(*first.editor)) << "hovering never turns the card into a hint";
}

TEST(TunerCoach, GotItCountsAroundTheButtonButNotAfterADragOrOnTheHint)
{
    auto rig = makeCoachedEditor(false, nullptr);
    auto& editor = *rig.editor;
    auto& coach = editor.getCoach();
    const float k = coach.unit();
    const auto button = coach.gotItBounds();
    const auto justOutside = juce::Point<float>(button.getRight() + 5.0f * k, button.getCentreY());

    Mouse mouse(coach);
    // The clicks that must leave the card open run first, because the last one dismisses it. This
    // press starts 40 pixels to the left, so only the movement can be why the release does not
    // count.
    mouse.press(justOutside.translated(-40.0f, 0.0f));
    mouse.drag(justOutside);
    mouse.release(justOutside);
    EXPECT_TRUE(coach.isVisible()) << "a drag ending on the button";

    coach.sticky = false;
    mouse.press(button.getCentre());
    mouse.release(button.getCentre());
    EXPECT_TRUE(coach.isVisible()) << "the hint has no button";
    coach.sticky = true;

    // Together with the click at 5 units, this puts the edge of the button's extra margin between
    // 5 and 7 units.
    mouse.press({ button.getRight() + 7.0f * k, button.getCentreY() });
    mouse.release({ button.getRight() + 7.0f * k, button.getCentreY() });
    EXPECT_TRUE(coach.isVisible()) << "7 units outside misses";

    mouse.press(justOutside);
    mouse.release(justOutside);
    EXPECT_FALSE(coach.isVisible());
    EXPECT_TRUE(rig.board->getSettings().getBoolValue("tunerCoachSeen", false));
}

TEST(TunerCoach, OpeningTheTunerOverTheCardCountsItSeen)
{
    auto rig = makeCoachedEditor(false, nullptr);
    auto& editor = *rig.editor;
    ASSERT_TRUE(stickyShowing(editor));
    Mouse mouse(editor.getJack());
    mouse.press({ 38, 38 });
    mouse.release({ 38, 38 });
    EXPECT_FALSE(editor.getCoach().isVisible());
    EXPECT_TRUE(editor.getTunerSheet().isVisible());
    EXPECT_TRUE(rig.board->isTunerActive());
    EXPECT_TRUE(rig.board->getSettings().getBoolValue("tunerCoachSeen", false));
    EXPECT_FALSE(stickyShowing(*makeCoachedEditor(true, nullptr).editor));
}

TEST(TunerCoach, TheAmpFaceHidesTheCardButAPedalsFocusDoesNot)
{
    auto rig = makeCoachedEditor(false, nullptr);
    auto& editor = *rig.editor;
    ASSERT_TRUE(stickyShowing(editor));
    // The pedal's focus comes first, since the card would already be gone after the amp face.
    editor.showFocus(3);
    EXPECT_TRUE(editor.getCoach().isVisible());
    editor.showAmpFace();
    EXPECT_FALSE(editor.getCoach().isVisible());
    EXPECT_TRUE(editor.getFocus().isVisible());
}
} // namespace
