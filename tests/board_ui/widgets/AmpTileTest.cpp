/*
 * Checks the amp tile, which shows a picture of a private amp face and opens the full face on a
 * click. A layout renders the picture at once, while a changed parameter or capture is noticed by
 * a periodic watch and rendered after two ticks without a further change. Most tests use TileRig,
 * which stops the timer and ticks by hand, so render counts are exact; one test measures the real
 * timer, and others use a whole editor for placement, clicks and deletion order. Painting only
 * draws the stored picture, darkened while the amp is bypassed.
 */
#include "board/BoardProcessor.h"
#include "board_ui/look/Palette.h"
#include "board_ui/widgets/AmpTile.h"
#include "galdris/GaldrisProcessor.h"
#include "tests/board_ui/BoardUiSupport.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace board_ui_test;

// Added to the upper time limit alone, because a slow run can delay a render but cannot make it
// come early.
constexpr double kTimerSlackMs = quorvane_test::sanitizedOr(0.0, 300.0);

// The tile at its 1280 x 800 size on a board of its own, ticked only by the test. The board
// starts with the pedal bypassed; here it plays.
struct TileRig
{
    // The tile holds on to the board, so the board is declared first and destroyed last.
    std::unique_ptr<BoardProcessor> board = quorvane_test::makeStandaloneBoard();
    std::unique_ptr<board::AmpTile> tile;

    explicit TileRig(int width = 105, int height = 180)
    {
        set("engaged", 1.0f);
        tile = std::make_unique<board::AmpTile>(*board);
        // Stopped before the bounds are set, so that no timer tick can slip in and every later one
        // comes from the test.
        tile->stopWatchForTesting();
        tile->setBounds(0, 0, width, height);
    }

    galdris::GaldrisProcessor& amp() { return *board->galdrisProcessor; }
    // Takes the host's normalised range, 0 to 1, not the parameter's own units.
    void set(const char* id, float normalised) { amp().parameters.getParameter(id)->setValueNotifyingHost(normalised); }

    // Ticks until the first tick's change has rendered and nothing is pending.
    void settle()
    {
        // One tick to see the change and kSettleTicks quiet ones to render it.
        for (int i = 0; i < board::AmpTile::kSettleTicks + 1; ++i)
            tile->tickForTesting();
    }
};

// The centre of the face area in tile pixels.
juce::Point<int> faceCentre(const board::AmpTile& tile)
{
    return tile.faceArea().getCentre().roundToInt();
}

TEST(AmpTile, LayoutRendersAtOnceAndTheFirstTickCountsAsAChange)
{
    // A size of 0 by 0 keeps the constructor's layout from rendering, so the state before the
    // first picture can be looked at.
    TileRig rig(0, 0);
    ASSERT_NE(rig.tile->getPrivateFace(), nullptr);
    EXPECT_EQ(rig.tile->getPrivateFace()->getParentComponent(), nullptr);
    EXPECT_TRUE(rig.tile->getPrivateFace()->isVisible());
    // The face is flagged visible but has neither a parent nor a window; it exists just to be
    // rendered into the picture.
    EXPECT_FALSE(rig.tile->getPrivateFace()->isOnDesktop());
    EXPECT_EQ(rig.tile->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE(rig.tile->getSnapshot().isValid());
    EXPECT_EQ(rig.tile->getRenderCount(), 0);

    rig.tile->setBounds(0, 0, 105, 180);
    EXPECT_EQ(rig.tile->getRenderCount(), 1) << "laid out";
    EXPECT_TRUE(rig.tile->getSnapshot().isValid());

    rig.tile->tickForTesting();
    rig.tile->tickForTesting();
    EXPECT_EQ(rig.tile->getRenderCount(), 1) << "the caches start at -1, so the first tick saw a change";
    rig.tile->tickForTesting();
    EXPECT_EQ(rig.tile->getRenderCount(), 2) << "the third tick renders";
    for (int i = 0; i < 5; ++i)
        rig.tile->tickForTesting();
    EXPECT_EQ(rig.tile->getRenderCount(), 2) << "nothing changed since";

    // Painting must stay cheap, so neither a full paint nor a repaint request may raise the count.
    for (int i = 0; i < 4; ++i)
        render(*rig.tile, "amp-tile");
    rig.tile->repaint();
    EXPECT_EQ(rig.tile->getRenderCount(), 2) << "paints never render";
}

TEST(AmpTile, ABurstOfChangesRendersOnceTwoTicksAfterTheLastOne)
{
    const auto capture = juce::File(juce::String(quorvane_test::fixturePath("nam/standard.nam")));
    ASSERT_TRUE(capture.existsAsFile());

    struct Case
    {
        const char* what;
        int changes; // ticks that each follow one change
        std::function<void(TileRig&, int)> change;
    };
    // Each step has to differ from the one before, or its tick would count as quiet. "engaged"
    // starts at 1, so its first step goes to 0; its tenth is back at 1, and the burst still
    // renders once although nothing differs in the end.
    const Case cases[] {
        { "\"input\" turned", 10, [](TileRig& rig, int i) { rig.set("input", 0.05f * static_cast<float>(i + 1)); } },
        { "\"output\", \"mix\" and \"gate\" turned in turn", 9,
          [](TileRig& rig, int i) {
              // Three ids against two alternating values give each knob the other value on its
              // next turn: "output" gets 0.2 at step 0, 0.9 at step 3 and 0.2 at step 6.
              const char* ids[] { "output", "mix", "gate" };
              rig.set(ids[i % 3], i % 2 == 0 ? 0.2f : 0.9f);
          } },
        { "a capture loaded into the amp slot", 3, [&capture](TileRig& rig, int) { ASSERT_TRUE(rig.amp().loadSlotFile(0, capture)); } },
        { "\"engaged\" switched", 10, [](TileRig& rig, int i) { rig.set("engaged", i % 2 == 0 ? 0.0f : 1.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TileRig rig;
        // Without this the change seen by the very first tick would mix with the burst and shift
        // the counts.
        rig.settle();
        const int before = rig.tile->getRenderCount();
        const int countBefore = rig.amp().captureInfo().changeCount;
        for (int i = 0; i < c.changes; ++i)
        {
            // One change before each tick restarts the wait every time, so the old picture has to
            // last through the whole burst.
            c.change(rig, i);
            rig.tile->tickForTesting();
            EXPECT_EQ(rig.tile->getRenderCount(), before) << "tick " << i + 1 << " saw a change";
        }
        rig.tile->tickForTesting();
        EXPECT_EQ(rig.tile->getRenderCount(), before) << "first quiet tick";
        rig.tile->tickForTesting();
        EXPECT_EQ(rig.tile->getRenderCount(), before + 1) << "second quiet tick";
        // Further quiet ticks must not render the same change a second time.
        for (int i = 0; i < 4; ++i)
            rig.tile->tickForTesting();
        EXPECT_EQ(rig.tile->getRenderCount(), before + 1);
        if (std::string(c.what).find("capture") != std::string::npos)
        {
            EXPECT_GT(rig.amp().captureInfo().changeCount, countBefore) << "the load is seen through the change count";
        }
    }
}

TEST(AmpTile, AChangeRendersTwoToFourTenthsOfASecondLaterOnTheRealTimer)
{
    auto board = quorvane_test::makeStandaloneBoard();
    // Made without TileRig, which would stop the timer this test measures.
    board::AmpTile tile(*board);
    tile.setBounds(0, 0, 105, 180);
    ASSERT_TRUE(tile.isWatching());

    // The first tick's change and anything the processor does after construction settle first.
    int seen = tile.getRenderCount();
    auto quietSince = juce::Time::getMillisecondCounterHiRes();
    const auto giveUp = quietSince + 10000.0;
    // Waits for 600 ms without a render, longer than one change needs to show up. The 10 s limit
    // ends the loop if renders keep coming.
    while (juce::Time::getMillisecondCounterHiRes() - quietSince < 600.0 && juce::Time::getMillisecondCounterHiRes() < giveUp)
    {
        pump(10);
        if (tile.getRenderCount() != seen)
        {
            seen = tile.getRenderCount();
            quietSince = juce::Time::getMillisecondCounterHiRes();
        }
    }
    // The layout accounts for the first render, so a count above 1 means that the watch has
    // rendered as well.
    ASSERT_GT(seen, 1) << "the first tick's change rendered";

    for (const float value : { 0.2f, 0.8f, 0.4f })
    {
        board->galdrisProcessor->parameters.getParameter("input")->setValueNotifyingHost(value);
        const auto changed = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE(pumpUntil([&] { return tile.getRenderCount() > seen; }, 3000));
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - changed;
        // The change waits up to one tick to be noticed and then needs two quiet ticks, so the
        // delay depends on where between two ticks it falls. That is why a range is checked.
        EXPECT_GE(elapsed, 190.0) << value; // the timer's millisecond rounding
        EXPECT_LE(elapsed, 400.0 + kTimerSlackMs) << value;
        EXPECT_EQ(tile.getRenderCount(), seen + 1) << "one render for one change";
        seen = tile.getRenderCount();
        // A second render of the same change during this pause would end the next round's wait at
        // once and fail its lower limit.
        pump(100);
    }
}

TEST(AmpTile, SitsAtTheLeftOfTheBoardWithAPictureOfTheFaceRegion)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& tile = rig.editor->getAmpTile();
    EXPECT_EQ(tile.getBounds(), juce::Rectangle<int>(30, 297, 105, 180));
    // The scale is the width of the face in the tile: with a margin of 0.14 of it on either side,
    // the tile is 1.28 times as wide, and 105 / 1.28 is 82.03.
    EXPECT_NEAR(tile.faceScale(), 82.03, 0.01);
    EXPECT_NEAR(tile.cornerRadius(), 82.03 * 26.0 / 360.0, 0.01);
    const auto area = tile.faceArea();
    EXPECT_NEAR(area.getX(), 0.14 * 82.03, 0.01);
    EXPECT_NEAR(area.getY(), 0.14 * 82.03, 0.01);
    EXPECT_NEAR(area.getHeight(), 82.03 * 686.0 / 360.0, 0.02);
    ASSERT_TRUE(tile.getSnapshot().isValid());
    EXPECT_NEAR(tile.getSnapshot().getWidth(), 82, 1);
    EXPECT_NEAR(tile.getSnapshot().getHeight(), 156, 1);

    // The face region, not the face's top strip: the picture is the region's snapshot.
    auto* face = tile.getPrivateFace();
    ASSERT_NE(face, nullptr);
    const auto region = face->createComponentSnapshot({ 10, 60, 360, 686 }, true, 1.0f);
    const auto& snapshot = tile.getSnapshot();
    for (const auto& unit : { juce::Point<int>(180, 343), juce::Point<int>(60, 120), juce::Point<int>(300, 600) })
    {
        // Turns a point of the 360 by 686 region into a picture pixel; with a picture of 82 by
        // 156, the point (180, 343) becomes (41, 78). A pixel covers about 4.4 units, so the
        // region is averaged over a wider patch.
        const juce::Point<int> pixel(unit.x * snapshot.getWidth() / 360, unit.y * snapshot.getHeight() / 686);
        EXPECT_TRUE(near(meanAround(snapshot, pixel, 1), meanAround(region, unit, 4), 24.0)) << unit.toString();
    }
}

TEST(AmpTile, NarrowTilesKeepOrSkipThePictureAndWideningRendersAtOnce)
{
    // 5 / 1.28 is 3.9, below the smallest scale that renders, while the 6 pixels used further down
    // give 4.7.
    TileRig rig(5, 9);
    EXPECT_FALSE(rig.tile->getSnapshot().isValid()) << "5 pixels give s below 4";
    EXPECT_EQ(rig.tile->getRenderCount(), 0);
    rig.settle();
    EXPECT_EQ(rig.tile->getRenderCount(), 0) << "nor does the watch render it";

    rig.tile->setBounds(0, 0, 105, 180);
    EXPECT_EQ(rig.tile->getRenderCount(), 1);
    // Keeps a handle on the wide picture, so its size can be compared after the tile has shrunk.
    const auto wide = rig.tile->getSnapshot();
    ASSERT_TRUE(wide.isValid());

    rig.tile->setBounds(0, 0, 5, 9);
    EXPECT_EQ(rig.tile->getRenderCount(), 1);
    EXPECT_EQ(rig.tile->getSnapshot().getWidth(), wide.getWidth()) << "the last picture stays";
    render(*rig.tile, "amp-tile-narrow"); // paints a picture larger than the tile without harm

    rig.tile->setBounds(0, 0, 6, 11);
    EXPECT_EQ(rig.tile->getRenderCount(), 2) << "6 pixels give s above 4";
    rig.tile->setBounds(0, 0, 210, 360);
    // A picture already exists, yet a new size renders again at once, without a tick: 210 / 1.28
    // gives a width of 164.
    EXPECT_EQ(rig.tile->getRenderCount(), 3);
    EXPECT_NEAR(rig.tile->getSnapshot().getWidth(), 164, 1);

    rig.tile->setBounds(0, 0, 105, 180);
    // Dropped after the bounds are set, because the layout itself would render a new picture.
    rig.tile->dropSnapshotForTesting();
    const auto image = render(*rig.tile, "amp-tile-empty");
    EXPECT_TRUE(near(meanAround(image, faceCentre(*rig.tile)), rgbOf(board::palette::amp::empty), 2.0));
    EXPECT_TRUE(near(meanAround(image, { 30, 20 }), rgbOf(board::palette::amp::empty), 2.0)) << "near the top";
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "the margin's corner stays clear";
    // The face ends at about 11.5 + 156.3 = 167.8 pixels, so row 174 lies in the margin below it,
    // where only the shadow can add alpha.
    EXPECT_GT(image.getPixelAt(faceCentre(*rig.tile).x, 174).getAlpha(), 20) << "the shadow falls below";
}

TEST(AmpTile, BypassDarkensThePictureAtTheNextPaint)
{
    TileRig rig;
    rig.settle();
    ASSERT_TRUE(rig.tile->isEngagedShown());
    const auto probe = faceCentre(*rig.tile);
    const auto before = meanAround(render(*rig.tile, "amp-tile-engaged"), probe);
    const int renders = rig.tile->getRenderCount();

    rig.set("engaged", 0.0f);
    // A single tick updates the engaged state but leaves the new render pending. The paint that
    // follows therefore darkens the old picture, which makes the two means comparable.
    rig.tile->tickForTesting();
    ASSERT_FALSE(rig.tile->isEngagedShown());
    ASSERT_EQ(rig.tile->getRenderCount(), renders) << "the old picture is still in place";
    const auto after = meanAround(render(*rig.tile, "amp-tile-bypassed"), probe);
    // The expected colour is the picture under a 40 percent layer of (10, 7, 5): a red value of
    // 100 becomes 60 + 4 = 64.
    const Rgb expected { 0.6 * before.r + 0.4 * 10.0, 0.6 * before.g + 0.4 * 7.0, 0.6 * before.b + 0.4 * 5.0 };
    EXPECT_TRUE(near(after, expected, 2.0));

    rig.set("engaged", 1.0f);
    rig.tile->tickForTesting();
    EXPECT_TRUE(rig.tile->isEngagedShown());
}

TEST(AmpTile, AnUndraggedClickOnTheFaceOpensTheFullFace)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& tile = rig.editor->getAmpTile();
    auto& focus = rig.editor->getFocus();
    rig.editor->setVisible(true); // finds children at points; it stays off the desktop
    // Shown first, so that its disappearance can be tied to the click that opens the face.
    rig.editor->showCoach(true);
    Mouse mouse(tile);

    const juce::Point<float> margin(3.0f, 3.0f), inside = tile.faceArea().getCentre();
    EXPECT_FALSE(tile.hitTest(3, 3));
    EXPECT_FALSE(tile.hitTest(tile.getWidth() - 2, tile.getHeight() - 4));
    EXPECT_TRUE(tile.hitTest(juce::roundToInt(inside.x), juce::roundToInt(inside.y)));
    // The tile's hitTest turns the margin down, so the search for a component falls through to the
    // editor behind it.
    EXPECT_EQ(rig.editor->getComponentAt(tile.getBounds().getTopLeft() + juce::Point<int>(2, 2)), rig.editor.get())
        << "the margin belongs to the board";
    EXPECT_EQ(rig.editor->getComponentAt(tile.getBounds().getTopLeft() + inside.roundToInt()), &tile);

    mouse.press(margin);
    mouse.release(margin);
    EXPECT_FALSE(focus.isVisible()) << "the margin";

    mouse.press(inside);
    // The release comes back to the very point of the press, so the tile has to remember that a
    // drag took place; comparing the two points would not reveal it.
    mouse.drag(inside + juce::Point<float>(20.0f, 0.0f));
    mouse.release(inside);
    EXPECT_FALSE(focus.isVisible()) << "a drag ending inside";
    EXPECT_TRUE(rig.editor->getCoach().isVisible());

    mouse.press(inside);
    mouse.release(inside);
    ASSERT_TRUE(focus.isVisible());
    EXPECT_FALSE(rig.editor->getCoach().isVisible());
    ASSERT_NE(focus.getFace(), nullptr);
    // A component can have one parent only, so the focus view needs a face besides the one that
    // the tile keeps without a parent.
    EXPECT_NE(focus.getFace(), tile.getPrivateFace()) << "a face of its own";
    EXPECT_EQ(focus.getFace()->getParentComponent(), &focus);
    EXPECT_EQ(tile.getPrivateFace()->getParentComponent(), nullptr);
}

// Notes the order of the private face's deletion and the tile's timer.
class DeletionWatch : public juce::ComponentListener
{
public:
    // The listener is not removed again, so the watch has to live until the face has been deleted.
    explicit DeletionWatch(board::AmpTile& watched) : tile(watched) { tile.getPrivateFace()->addComponentListener(this); }

    void componentBeingDeleted(juce::Component&) override
    {
        deleted = true;
        // Stored at this moment because the tile can no longer be asked once the editor is gone.
        timerRanAtDeletion = tile.isWatching();
    }

    board::AmpTile& tile;
    bool deleted = false;
    // Starts as true, so a callback that did not come would fail the test as well.
    bool timerRanAtDeletion = true;
};

TEST(AmpTile, DeletingTheEditorDeletesThePrivateFaceAfterTheTimerStopped)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& tile = rig.editor->getAmpTile();
    ASSERT_TRUE(tile.isWatching());
    // A SafePointer becomes null when its component is deleted, so it can still be read after the
    // editor is gone.
    juce::Component::SafePointer<juce::Component> face(tile.getPrivateFace());
    DeletionWatch watch(tile);
    pump(350); // a few ticks and the face's own timer run first

    rig.editor.reset();
    EXPECT_TRUE(watch.deleted);
    EXPECT_FALSE(watch.timerRanAtDeletion);
    EXPECT_EQ(face.getComponent(), nullptr);
    // A timer that had outlived the tile would fire during this wait and touch deleted memory.
    pump(250); // nothing of the tile is left to tick
}
} // namespace
