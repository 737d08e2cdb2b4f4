/*
 * Drives single board tiles, each on a standalone board with no editor around it, and checks where
 * their controls stand, how they paint and what the mouse does to them. TileRig owns the board and
 * the tile; a test changes a parameter or sends mouse events, then compares the controls, the
 * rendered pixels and the raw parameter value. Clicks on a knob or the footswitch use the shared
 * Mouse helper, while TileMouse calls the tile's own handlers with a chosen drag flag and Calls
 * records which callbacks fired. The LED follows automation by a poll, so its test has to run the
 * message loop.
 */
#include "board/BoardProcessor.h"
#include "board/EngineSpec.h"
#include "board_ui/look/Resources.h"
#include "board_ui/widgets/BoardTile.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// Kinds are indices into kEngineSpecs and also what the BoardTile constructor takes, so these two
// must follow the order of that table.
constexpr int kRavolt = 0, kDorne = 1;

struct TileRig
{
    // Declared before the tile so that it is destroyed after it: the tile is built on a reference
    // to this board.
    std::unique_ptr<BoardProcessor> board = quorvane_test::makeStandaloneBoard();
    std::unique_ptr<BoardTile> tile;

    explicit TileRig(int kind, juce::Rectangle<int> bounds = { 0, 0, 360, 640 })
    {
        tile = std::make_unique<BoardTile>(*board, kind);
        tile->setBounds(bounds);
    }
    // The id must exist in the tree, because the lookup is dereferenced without a check. Values
    // set through the result are normalised to 0..1, while raw() reads the parameter in its own
    // units.
    juce::RangedAudioParameter& parameter(const juce::String& id) { return *board->parameters.getParameter(id); }
    float raw(const juce::String& id) { return board->parameters.getRawParameterValue(id)->load(); }
};

// Mouse events on a tile in its own pixels, with the drag flag JUCE would report.
struct TileMouse
{
    juce::Component& target;
    juce::Point<float> downAt;
    juce::Time downTime = juce::Time::getCurrentTime();

    // The drag flag is passed on as given instead of being worked out from the distance, which
    // lets a test make the report and the real movement disagree. Each event also carries downAt
    // as the press position, so press() has to come before drag() and release().
    juce::MouseEvent event(juce::Point<float> at, bool dragged, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, at, mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(), downAt, downTime, 1,
                                dragged);
    }
    void press(juce::Point<float> at)
    {
        // Stored before the event is built, since event() reads downAt; in the other order the
        // press would carry the position of the previous one.
        downAt = at;
        target.mouseDown(event(at, false));
    }
    void drag(juce::Point<float> to, bool reported) { target.mouseDrag(event(to, reported)); }
    // The empty modifiers say that no button is held any more, as on a real release.
    void release(juce::Point<float> at, bool reportedDragged) { target.mouseUp(event(at, reportedDragged, {})); }
};

// Counts the tile's callbacks and keeps the last points. The lambdas capture this object by
// address, so it must neither move nor die while the tile can still receive events.
struct Calls
{
    int opens = 0, pinChanges = 0, dragMoves = 0, drops = 0;
    juce::Point<int> lastDragPoint, lastDropPoint;

    void wire(BoardTile& tile)
    {
        tile.onOpen = [this](BoardTile&) { ++opens; };
        tile.onPinChanged = [this](BoardTile&) { ++pinChanges; };
        tile.onDragMove = [this](BoardTile&, juce::Point<int> p) { ++dragMoves; lastDragPoint = p; };
        tile.onDrop = [this](BoardTile&, juce::Point<int> p) { ++drops; lastDropPoint = p; };
    }
};

TEST(BoardTileLayout, KnobsAndFootswitchStandAtTheirDesignRectangles)
{
    struct Case
    {
        juce::Rectangle<int> tile;
        std::array<juce::Rectangle<int>, 3> knobs;
        juce::Rectangle<int> foot;
    };
    // For the 760 x 1280 tile the scale is min(760 / 360, 1280 / 640) = 2 and the 720 px face is
    // centred 20 px in, so the first knob stands at x = 20 + 2 * 42 = 104 and the footswitch at 20
    // + 2 * 146 = 312.
    const Case cases[] = {
        { { 0, 0, 360, 640 }, { { { 42, 166, 88, 88 }, { 136, 166, 88, 88 }, { 230, 166, 88, 88 } } }, { 146, 470, 68, 68 } },
        // Twice the design, letterboxed by 40 px of extra width.
        { { 0, 0, 760, 1280 }, { { { 104, 332, 176, 176 }, { 292, 332, 176, 176 }, { 480, 332, 176, 176 } } }, { 312, 940, 136, 136 } },
    };
    for (const auto& c : cases)
    {
        TileRig rig(kRavolt, c.tile);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rig.tile->getKnob(i).getBounds(), c.knobs[static_cast<size_t>(i)]) << c.tile.toString() << " knob " << i;
        EXPECT_EQ(rig.tile->getFootSwitch().getBounds(), c.foot) << c.tile.toString();
        EXPECT_EQ(rig.tile->getFootSwitch().getName(), "foot");
    }
    TileRig rig(kRavolt);
    EXPECT_EQ(rig.tile->pinBox(), juce::Rectangle<float>(40.0f, 532.0f, 46.0f, 46.0f));
}

TEST(BoardTileControls, KnobsTurnTheirParametersAndFollowAutomation)
{
    TileRig rig(kRavolt);
    auto& knob = rig.tile->getKnob(0);
    const auto rotary = knob.getRotaryParameters();
    // The arc runs from 216 to 504 degrees clockwise from twelve o'clock: 288 degrees of travel,
    // centred on the top.
    EXPECT_FLOAT_EQ(rotary.startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ(rotary.endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
    EXPECT_TRUE(rotary.stopAtEnd);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // An ASSERT, because the drag below is judged against this start: from 0.40 the 50 px upward
    // must add more than 0.10.
    ASSERT_FLOAT_EQ(rig.raw("ravolt_k1"), 0.40f);

    // An upward drag turns the knob up and writes the parameter.
    Mouse mouse(knob);
    const juce::Point<float> centre(44.0f, 44.0f);
    mouse.press(centre);
    mouse.drag(centre.translated(0.0f, -25.0f));
    mouse.drag(centre.translated(0.0f, -50.0f));
    mouse.release(centre.translated(0.0f, -50.0f));
    EXPECT_GT(rig.raw("ravolt_k1"), 0.5f);
    EXPECT_NEAR(knob.getValue(), rig.raw("ravolt_k1"), 1e-4);

    // Automation moves the knob.
    rig.parameter("ravolt_k1").setValueNotifyingHost(0.9f);
    // Read without running the message loop, so a change made on this thread has to reach the knob
    // at once. The normalised 0.9 reads back as 0.9 only with a knob range of 0 to 1.
    EXPECT_NEAR(knob.getValue(), 0.9, 1e-4);

    // A double click and an Alt-click return to the pedal's default.
    mouse.doubleClick(centre);
    EXPECT_NEAR(rig.raw("ravolt_k1"), 0.40f, 1e-4);
    // Moved away from 0.40 again, or the Alt-click could pass without doing anything.
    rig.parameter("ravolt_k1").setValueNotifyingHost(0.9f);
    mouse.press(centre, juce::ModifierKeys::altModifier);
    mouse.release(centre, juce::ModifierKeys::altModifier);
    EXPECT_NEAR(rig.raw("ravolt_k1"), 0.40f, 1e-4);

    // Each knob has its own parameter and default.
    const auto& spec = kEngineSpecs[kRavolt];
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rig.tile->getKnob(i).getDoubleClickReturnValue(), spec.defaults[static_cast<size_t>(i)], 1e-6) << i;
    // Moving the third knob must leave the second at its default, which shows that their
    // parameters are not crossed.
    rig.parameter("ravolt_k3").setValueNotifyingHost(0.1f);
    EXPECT_NEAR(rig.tile->getKnob(2).getValue(), 0.1, 1e-4);
    EXPECT_NEAR(rig.tile->getKnob(1).getValue(), spec.defaults[1], 1e-4);
}

// Both helpers sample one pixel, in the coordinates of a 360 x 640 tile. Reds from 100 to 200
// satisfy neither, so a half-lit LED fails whichever state is expected.
bool ledLit(const juce::Image& image) { return image.getPixelAt(180, 122).getRed() > 200; }
bool ledDark(const juce::Image& image) { return image.getPixelAt(180, 122).getRed() < 100; }

TEST(BoardTileLed, FollowsAutomationWithinAPollAndAClickAtOnce)
{
    TileRig rig(kDorne);
    // The timed wait below means something only from the disengaged state; otherwise pumpUntil
    // would succeed at once.
    ASSERT_FALSE(rig.tile->isEngagedShown());
    EXPECT_TRUE(ledDark(render(*rig.tile, "tile-led-dark")));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    rig.parameter("dorne_on").setValueNotifyingHost(1.0f);
    ASSERT_TRUE(pumpUntil([&] { return rig.tile->isEngagedShown(); }, 1000));
    // One 66 ms poll; the bound allows a late message-loop turn on a loaded machine.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 250.0);
    EXPECT_TRUE(ledLit(render(*rig.tile, "tile-led-lit")));

    // The footswitch: off and on again, each seen by the very next paint, no poll between.
    Mouse mouse(rig.tile->getFootSwitch());
    // (34, 34) is the middle of the 68 px footswitch, in its own coordinates.
    mouse.press({ 34.0f, 34.0f });
    mouse.release({ 34.0f, 34.0f });
    EXPECT_LT(rig.raw("dorne_on"), 0.5f);
    EXPECT_TRUE(ledDark(render(*rig.tile, "tile-led-clicked-off")));
    mouse.press({ 34.0f, 34.0f });
    mouse.release({ 34.0f, 34.0f });
    EXPECT_GT(rig.raw("dorne_on"), 0.5f);
    EXPECT_TRUE(rig.tile->getFootSwitch().getToggleState());
    EXPECT_TRUE(ledLit(render(*rig.tile, "tile-led-clicked-on")));
}

TEST(BoardTilePaint, WithoutPicturesTheFaceIsDrawnInThePedalColours)
{
    // The pictures are hidden only while the tile is constructed, and the tile must keep what it
    // found then, as it paints after they are back. They are restored before the first ASSERT so
    // that an early return cannot leave them hidden for later tests.
    board::setResourcesHiddenForTesting(true);
    TileRig rig(kRavolt);
    board::setResourcesHiddenForTesting(false);
    ASSERT_FALSE(rig.tile->hasPedalImage());
    const auto image = render(*rig.tile, "tile-drawn-ravolt");
    EXPECT_TRUE(near(meanAround(image, { 40, 320 }, 0), rgbOf(kEngineSpecs[kRavolt].colours[1]), 3.0)) << "face, colour 1 halfway";
    EXPECT_TRUE(near(meanAround(image, { 80, 410 }, 0), { 227, 215, 190 }, 4.0)) << "the drawn plate's cream";
    EXPECT_TRUE(near(meanAround(image, { 46, 62 }, 1), rgbOf(0xFFC39B46), 6.0)) << "a drawn brass nail";
}

TEST(BoardTilePaint, WithPicturesThePictureAndPlateShow)
{
    TileRig rig(kRavolt);
    ASSERT_TRUE(rig.tile->hasPedalImage());
    const auto image = render(*rig.tile, "tile-ravolt");
    // The plate picture replaces the drawn one, whose cream would stand at (80, 410).
    const auto plate = board::resourceImage("plate_ravolt.png");
    ASSERT_TRUE(plate.isValid());
    const auto painted = meanAround(image, { 180, 358 }, 1);
    const auto source = meanAround(plate, { plate.getWidth() / 2, plate.getHeight() / 2 }, 1);
    EXPECT_TRUE(near(painted, source, 12.0)) << "the plate picture's centre";
}

TEST(BoardTileMouse, PinClicksDragsAndReleases)
{
    // Press points in tile pixels; the tile stands at (100, 50) in its parent.
    const juce::Point<float> face(180.0f, 420.0f), pin(55.0f, 550.0f);
    struct Case
    {
        const char* what;
        juce::Point<float> press, release;
        bool reportedDragged;
        int opens, dragMoves, drops;
    };
    // The measured distance decides on a drag, from 6 px up, whatever the flag says: (5, 3) is
    // sqrt(34) = 5.83 px and stays below, while (0, 6) starts one even when reported undragged.
    // Below that limit the flag matters, since a reported drag cancels the click and the third row
    // opens nothing. In the last row x = 400 lies 40 px beyond the 360 px tile, and the drop still
    // comes.
    const Case cases[] = {
        { "still click", face, face, false, 1, 0, 0 },
        { "5.83 px, reported undragged", face, face.translated(5, 3), false, 1, 0, 0 },
        { "5.83 px, reported dragged", face, face.translated(5, 3), true, 0, 0, 0 },
        { "6 px starts a drag", face, face.translated(6, 0), true, 0, 1, 1 },
        { "6 px reported undragged still drags", face, face.translated(0, 6), false, 0, 1, 1 },
        { "release outside the tile", face, { 400.0f, 420.0f }, false, 0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared before the rig so that the tile is destroyed first, while its parent still
        // exists.
        juce::Component parent;
        TileRig rig(kRavolt, { 100, 50, 360, 640 });
        parent.setBounds(0, 0, 800, 800);
        parent.addAndMakeVisible(*rig.tile);
        Calls calls;
        calls.wire(*rig.tile);
        TileMouse mouse { *rig.tile, {} };
        mouse.press(c.press);
        mouse.drag(c.release, c.reportedDragged);
        if (c.dragMoves > 0)
        {
            EXPECT_TRUE(rig.tile->isDragging());
            EXPECT_NEAR(rig.tile->getAlpha(), 0.45f, 1.0f / 255.0f); // JUCE keeps alpha in eight bits
            // For the row that moves by (6, 0) this is (186, 420) + (100, 50) = (286, 470).
            EXPECT_EQ(calls.lastDragPoint, c.release.roundToInt() + juce::Point<int>(100, 50)) << "in the parent's pixels";
        }
        else
            EXPECT_FLOAT_EQ(rig.tile->getAlpha(), 1.0f);
        mouse.release(c.release, c.reportedDragged);
        EXPECT_EQ(calls.opens, c.opens);
        EXPECT_EQ(calls.dragMoves, c.dragMoves);
        EXPECT_EQ(calls.drops, c.drops);
        EXPECT_FLOAT_EQ(rig.tile->getAlpha(), 1.0f);
        EXPECT_FALSE(rig.tile->isDragging());
    }

    // The pin box flips the pin on the press; its release opens nothing.
    TileRig rig(kRavolt);
    Calls calls;
    calls.wire(*rig.tile);
    TileMouse mouse { *rig.tile, {} };
    // The point (55, 550) lies inside the pin box, which spans 40 to 86 across and 532 to 578
    // down. The pin is checked before the release, since afterwards a flip on the release would
    // pass as well.
    mouse.press(pin);
    EXPECT_TRUE(rig.board->isPinned(kRavolt));
    EXPECT_TRUE(rig.tile->isPinned());
    EXPECT_EQ(calls.pinChanges, 1);
    mouse.release(pin, false);
    EXPECT_EQ(calls.opens, 0);

    // Pinned, the tile ignores drags altogether.
    mouse.press(face);
    // 40 px is well past the 6 px limit, so it is the pin that holds the tile still.
    mouse.drag(face.translated(40, 0), true);
    EXPECT_FLOAT_EQ(rig.tile->getAlpha(), 1.0f);
    mouse.release(face.translated(40, 0), true);
    EXPECT_EQ(calls.dragMoves, 0);
    EXPECT_EQ(calls.drops, 0);

    // A second press unpins; another tile of the kind re-reads it.
    mouse.press(pin);
    mouse.release(pin, false);
    EXPECT_FALSE(rig.board->isPinned(kRavolt));
    // This tile is built while the kind is unpinned and keeps that state: setPinned on the board
    // does not reach it, so a pin changed elsewhere shows only after refreshPinned.
    BoardTile other(*rig.board, kRavolt);
    rig.board->setPinned(kRavolt, true);
    EXPECT_FALSE(other.isPinned());
    other.refreshPinned();
    EXPECT_TRUE(other.isPinned());
}

TEST(BoardTileMouse, FocusModeOpensNothingButPins)
{
    TileRig rig(kDorne);
    rig.tile->setFocusMode();
    EXPECT_TRUE(rig.tile->isFocusMode());
    EXPECT_EQ(rig.tile->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    Calls calls;
    calls.wire(*rig.tile);
    TileMouse mouse { *rig.tile, {} };
    mouse.press({ 180.0f, 420.0f });
    // A 60 px move, enough to drag an ordinary unpinned tile. The release then returns to the
    // press point and is reported undragged, so it has both the position and the flag of a click
    // and must still open nothing.
    mouse.drag({ 240.0f, 420.0f }, true);
    mouse.release({ 180.0f, 420.0f }, false);
    EXPECT_EQ(calls.opens, 0);
    EXPECT_EQ(calls.dragMoves, 0);
    mouse.press({ 55.0f, 550.0f });
    mouse.release({ 55.0f, 550.0f }, false);
    EXPECT_TRUE(rig.board->isPinned(kDorne));
    EXPECT_EQ(calls.pinChanges, 1);
}
} // namespace
