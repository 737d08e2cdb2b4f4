/*
 * Tests the enlarged view that covers the board with either one pedal's large tile or the amp
 * face. The editor owns a single focus component that starts hidden; showFocus and showAmpFace
 * fill it, and Escape, a click on the veil or onBack empties and hides it. The content is deleted
 * on each change, so pointers from getTile and getFace must be fetched again after a switch. The
 * large tile and the board tile work on the same pedal, which is why a pin or knob change on one
 * has to reach the other.
 */
#include "board/BoardProcessor.h"
#include "board_ui/BoardFocus.h"
#include "galdris_ui/Face.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace board_ui_test;

// A point of a tile's design space in the tile's own pixels.
juce::Point<float> onTile(const BoardTile& tile, float x, float y) { return tile.toTile({ x, y, 0.0f, 0.0f }).getPosition(); }

// A click on the tile's lettering, away from the knobs, the footswitch and the pin.
void clickTile(BoardTile& tile)
{
    Mouse mouse(tile);
    const auto at = onTile(tile, 180.0f, 90.0f);
    mouse.press(at);
    mouse.release(at);
}

TEST(BoardFocus, ClickingABoardTileOpensItLargeAndTheVeilOrEscapeGoesBack)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& focus = rig.editor->getFocus();
    EXPECT_FALSE(focus.isVisible());

    clickTile(rig.editor->getTile(5));
    ASSERT_TRUE(focus.isVisible());
    ASSERT_NE(focus.getTile(), nullptr);
    EXPECT_EQ(focus.getTile()->getEngineIndex(), 5);
    EXPECT_TRUE(focus.getTile()->isFocusMode());
    EXPECT_EQ(focus.getBounds(), rig.editor->getLocalBounds());
    // The tile takes the full height and is centred: (1280 - 450) / 2 = 415.
    EXPECT_EQ(focus.getTile()->getBounds(), juce::Rectangle<int>(415, 0, 450, 800));
    // A new editor lists the focus component below the notices, tuner and master, so opening it
    // has to raise it past them, yet leave the grip reachable on top.
    EXPECT_EQ(rig.editor->getIndexOfChildComponent(&focus), rig.editor->getNumChildComponents() - 1 - 1) << "only the corner grip above";

    // Another pedal replaces the tile without passing through the board.
    juce::Component::SafePointer<BoardTile> previous(focus.getTile());
    rig.editor->showFocus(3);
    EXPECT_TRUE(focus.isVisible());
    // A SafePointer turns null when its component is deleted, so this proves that the old tile is
    // gone and not merely hidden.
    EXPECT_EQ(previous.getComponent(), nullptr);
    EXPECT_EQ(focus.getTile()->getEngineIndex(), 3);
    EXPECT_EQ(focus.getNumChildComponents(), 1);

    // The values just outside the pedal range 0 to 7 are ignored: the view stays open on pedal 3.
    for (const int kind : { -1, 8 })
    {
        rig.editor->showFocus(kind);
        EXPECT_EQ(focus.getTile()->getEngineIndex(), 3) << kind;
    }

    // Plain Escape is the key that closes. Returning false for the others lets JUCE offer the key
    // to the parent components.
    EXPECT_FALSE(focus.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE(focus.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(focus.isVisible());
    EXPECT_TRUE(focus.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(focus.isVisible());
    EXPECT_EQ(focus.getNumChildComponents(), 0);

    rig.editor->showFocus(2);
    Mouse veil(focus);
    // x 100 lies on the veil, left of the large tile. The press moves 80 pixels before its
    // release, so it counts as a drag and not as a click.
    veil.press({ 100.0f, 400.0f });
    veil.drag({ 180.0f, 420.0f });
    veil.release({ 180.0f, 420.0f });
    EXPECT_TRUE(focus.isVisible()) << "a dragged press stays";
    veil.press({ 100.0f, 400.0f });
    veil.release({ 100.0f, 400.0f });
    EXPECT_FALSE(focus.isVisible());
    EXPECT_EQ(focus.getNumChildComponents(), 0);
}

TEST(BoardFocus, LargeTileSharesPinAndKnobsWithTheBoardTile)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& focus = rig.editor->getFocus();
    rig.editor->showFocus(4);
    auto& large = *focus.getTile();
    auto& small = rig.editor->getTile(4);
    ASSERT_FALSE(small.isPinned());

    // The test sends a press without a release, so the pin has to react to the press itself.
    Mouse(large).press(large.pinBox().getCentre());
    EXPECT_TRUE(rig.board->isPinned(4));
    EXPECT_TRUE(large.isPinned());
    EXPECT_TRUE(small.isPinned()) << "the board tile re-read its pin";
    EXPECT_TRUE(focus.isVisible()) << "the pin does not leave the view";

    auto& largeKnob = large.getKnob(1);
    // Targets are taken as a share of the knob's own range, here 80 percent, so the test does not
    // depend on the units of the parameter behind it.
    const double target = largeKnob.getMinimum() + 0.8 * (largeKnob.getMaximum() - largeKnob.getMinimum());
    largeKnob.setValue(target, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(small.getKnob(1).getValue() - target) < 1e-3; }, 1000));

    // The way back uses another knob, so the change made above cannot satisfy this check.
    auto& smallKnob = small.getKnob(0);
    const double back = smallKnob.getMinimum() + 0.1 * (smallKnob.getMaximum() - smallKnob.getMinimum());
    smallKnob.setValue(back, juce::sendNotificationSync);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(large.getKnob(0).getValue() - back) < 1e-3; }, 1000));
}

TEST(BoardFocus, AmpFaceIsNewEachTimeAndSizedToTheView)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    auto& focus = rig.editor->getFocus();
    rig.editor->showFocus(1);
    // Opening the face over a pedal replaces the tile; the view holds one or the other.
    rig.editor->showAmpFace();
    ASSERT_NE(focus.getFace(), nullptr);
    EXPECT_EQ(focus.getTile(), nullptr);
    EXPECT_EQ(focus.getFace()->getBounds(), juce::Rectangle<int>(438, 0, 404, 800));

    juce::Component::SafePointer<juce::Component> first(focus.getFace());
    rig.editor->showAmpFace();
    EXPECT_EQ(first.getComponent(), nullptr) << "the previous face is deleted";
    ASSERT_NE(focus.getFace(), nullptr);
    EXPECT_EQ(focus.getNumChildComponents(), 1);

    juce::Component::SafePointer<juce::Component> second(focus.getFace());
    // Going back deletes the face as well, so the next opening builds a new one.
    focus.onBack();
    EXPECT_FALSE(focus.isVisible());
    EXPECT_EQ(second.getComponent(), nullptr);
    EXPECT_EQ(focus.getNumChildComponents(), 0);
}

// The face in the board's view: letterboxed into 404 x 800 with its named children.
TEST(BoardFocus, AmpFaceHasItsNamedControlsAtTheViewsScale)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    rig.editor->showAmpFace();
    auto* face = dynamic_cast<galdris_ui::Face*>(rig.editor->getFocus().getFace());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getBounds(), juce::Rectangle<int>(438, 0, 404, 800));
    // 404 / 1.063158 = 380 design units across, so the width sets the scale. At that scale the 752
    // units of height take 799.495 pixels, and half of the missing 0.505 is the offset of 0.2526.
    EXPECT_NEAR(face->fit().scale, 1.063158f, 1e-6f);
    EXPECT_NEAR(face->fit().offsetX, 0.0f, 1e-4f);
    EXPECT_NEAR(face->fit().offsetY, 0.2526f, 1e-4f);

    // Counts by name, split by visibility. Looking up a name that is not there yields 0, so an
    // absent control fails the comparison instead of stopping the test.
    std::map<juce::String, int> shown, hidden;
    for (auto* child : face->getChildren())
        ++(child->isVisible() ? shown : hidden)[child->getName()];
    for (const char* name : { "foot:engaged", "foot:second", "power", "door:second", "preset:box", "preset:prev",
                              "preset:next", "preset:menu" })
        EXPECT_EQ(shown[name], 1) << name;
    EXPECT_EQ(hidden["preset:panel"], 1);
    EXPECT_EQ(shown["capture"], 4) << "the four slot plates";
    // Counts hidden children too: the box, three buttons and the closed panel make five, and a
    // stray sixth would show here.
    int presets = 0;
    for (auto* child : face->getChildren())
        presets += child->getName().startsWith("preset:") ? 1 : 0;
    EXPECT_EQ(presets, 5);

    // The order matches the knob indices, so a swapped attachment would write to the wrong
    // parameter and fail. The synchronous notification lets the parameter be read straight after
    // setValue.
    const char* ids[] = { "input", "spread", "output" };
    auto& parameters = rig.board->galdrisProcessor->parameters;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(ids[i]);
        auto& knob = face->getKnob(i);
        EXPECT_EQ(knob.getProperties().contains("hands"), i == 1);
        knob.setValue(0.3, juce::sendNotificationSync);
        EXPECT_NEAR(parameters.getRawParameterValue(ids[i])->load(), 0.3f, 1e-3f);
    }
}

TEST(BoardFocus, VeilDarkensTheBoard)
{
    auto rig = makeEditor();
    ASSERT_NE(rig.editor, nullptr);
    // Left of the large tile, so the pixel shows board plus veil and nothing else.
    const juce::Point<int> probe(200, 400);
    const auto before = render(*rig.editor, "focus-before").getPixelAt(probe.x, probe.y);
    rig.editor->showFocus(0);
    const auto after = render(*rig.editor, "focus-veil").getPixelAt(probe.x, probe.y);
    // Ordinary alpha blending of a veil coloured (10, 7, 4): a is 209 / 255 = 0.82, so a red of
    // 100 becomes 100 * 0.18 + 10 * 0.82, about 26. The tolerance of 2 levels absorbs rounding.
    const double a = 0xD1 / 255.0;
    const Rgb expected { before.getRed() * (1 - a) + 10 * a, before.getGreen() * (1 - a) + 7 * a, before.getBlue() * (1 - a) + 4 * a };
    EXPECT_TRUE(near({ double(after.getRed()), double(after.getGreen()), double(after.getBlue()) }, expected, 2.0));
}
} // namespace
