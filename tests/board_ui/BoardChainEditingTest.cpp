/*
 * Tests how pedals are reordered, from mouse drags on the tiles down to the chain order held in
 * the parameters pos0 to pos7. The tests act through the editor or the board, read the order back
 * with chainOf and check that the tiles stand where that order puts them. After setChainOrder they
 * call layoutTiles themselves, while a drop or a click on the house pill has to move the tiles
 * without that call. The last tests count repaints of the whole editor during a drag and compare
 * rendered pixels.
 */
#include "board/BoardProcessor.h"
#include "board_ui/BoardEditor.h"
#include "board_ui/look/Palette.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// Counts every change of a chain position parameter.
struct PositionWatch : juce::AudioProcessorParameter::Listener
{
    // Keeps the parameters it registers with, so the destructor can remove the listener from the
    // same ones. The board must outlive the watch, so declare the watch after it.
    explicit PositionWatch(BoardProcessor& board)
    {
        for (int p = 0; p < 8; ++p)
        {
            auto* parameter = board.parameters.getParameter("pos" + juce::String(p));
            parameters.push_back(parameter);
            parameter->addListener(this);
        }
    }
    ~PositionWatch() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener(this);
    }
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool) override {}

    std::vector<juce::RangedAudioParameter*> parameters;
    int changes = 0;
};

// Element p is the kind of pedal at chain position p. The parameters hold floats, and the cast
// turns them back into whole kinds.
std::array<int, 8> chainOf(BoardProcessor& board)
{
    std::array<int, 8> order {};
    for (int p = 0; p < 8; ++p)
        order[static_cast<size_t>(p)] = static_cast<int>(board.parameters.getRawParameterValue("pos" + juce::String(p))->load());
    return order;
}

// Every tile at the slot that shows its chain position.
void expectTilesAtTheirSlots(BoardEditor& editor, BoardProcessor& board)
{
    const auto order = chainOf(board);
    for (int slot = 0; slot < 8; ++slot)
    {
        // Slots and chain positions are numbered differently (slot 5 shows position 6), so the
        // slot must go through positionOfSlot before it can index the order.
        const int kind = order[static_cast<size_t>(board::chain::positionOfSlot(slot))];
        EXPECT_EQ(editor.getTile(kind).getBounds(), editor.toEditor(BoardEditor::tileBounds(slot))) << "slot " << slot;
    }
}

juce::Point<int> slotCentre(const BoardEditor& editor, int slot)
{
    return editor.toEditor(BoardEditor::tileBounds(slot)).getCentre();
}

TEST(BoardChainEditing, TilesStandAtTheirSlots)
{
    auto rig = makeEditor();
    // A fixed rectangle pins slot 0 itself. The helper below compares tiles with tileBounds, so it
    // would not notice if tileBounds and the layout moved together.
    EXPECT_EQ(rig.editor->getTile(0).getBounds(), juce::Rectangle<int>(176, 75, 174, 309));
    expectTilesAtTheirSlots(*rig.editor, *rig.board);

    // Kinds 0 and 3 trade places, so tile 3 must end up with exactly the rectangle that tile 0 had
    // above.
    const int order[8] = { 3, 1, 2, 0, 4, 5, 6, 7 };
    rig.board->setChainOrder(order);
    rig.editor->layoutTiles();
    expectTilesAtTheirSlots(*rig.editor, *rig.board);
    EXPECT_EQ(rig.editor->getTile(3).getBounds(), juce::Rectangle<int>(176, 75, 174, 309));
    EXPECT_EQ(rig.editor->getHousePill().getBounds(), rig.editor->toEditor({ 476.0f, 646.0f, 168.0f, 34.0f }));
    EXPECT_EQ(rig.editor->getHousePill().getName(), "house");
}

TEST(BoardChainEditing, ADraggedTileSwapsAndComesBackToItsPlaceInTheChildOrder)
{
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    auto& tile = editor.getTile(0);
    const auto target = slotCentre(editor, 5); // position 6, kind 6

    Mouse mouse(tile);
    const juce::Point<float> start(80.0f, 200.0f);
    mouse.press(start);
    // The mouse takes points relative to the tile, so the tile's position is subtracted from the
    // editor point. The release reads that position again, because the drag may have moved the
    // tile.
    mouse.drag((target - tile.getPosition()).toFloat());
    // JUCE numbers children from back to front, so the count minus 2 is the second from the front.
    EXPECT_EQ(editor.getIndexOfChildComponent(&tile), editor.getNumChildComponents() - 2) << "dragged in front of all but the corner grip";
    EXPECT_EQ(editor.getDropSlot(), 5);
    mouse.release((target - tile.getPosition()).toFloat());

    // A drop exchanges two pedals and does not shift those in between: kind 0 goes from position 0
    // to 6, kind 6 from 6 to 0, and the others stay.
    EXPECT_EQ(chainOf(*rig.board), (std::array<int, 8> { 6, 1, 2, 3, 4, 5, 0, 7 }));
    EXPECT_EQ(editor.getDropSlot(), -1);
    EXPECT_FLOAT_EQ(tile.getAlpha(), 1.0f);
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(editor.getIndexOfChildComponent(&editor.getTile(kind)), kind);
    expectTilesAtTheirSlots(editor, *rig.board);
}

TEST(BoardChainEditing, DropsThatChangeNothingNotifyNoPosition)
{
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    // Kind 6 is at position 6, which slot 5 shows, so slot 5 becomes a target that refuses drops.
    // Kind 2 is pinned to serve as a tile that may not be moved.
    rig.board->setPinned(6, true);
    rig.board->setPinned(2, true);
    // Created after the pinning, so that only the drops can add to the count.
    PositionWatch watch(*rig.board);
    struct Case
    {
        const char* what;
        int kind;
        juce::Point<int> point;
    };
    const Case cases[] = {
        { "outside the drop boxes", 0, toPixel(editor, { 1050.0f, 300.0f }) },
        { "on its own slot", 0, slotCentre(editor, 0) },
        { "onto a pinned pedal", 0, slotCentre(editor, 5) },
        { "of a pinned pedal", 2, slotCentre(editor, 0) },
    };
    for (const auto& c : cases)
    {
        editor.dropTile(editor.getTile(c.kind), c.point);
        EXPECT_EQ(watch.changes, 0) << c.what;
        EXPECT_EQ(editor.getDropSlot(), -1) << c.what;
    }
    // The same watch must also notice a real swap, or the zero counts above would prove nothing.
    editor.dropTile(editor.getTile(0), slotCentre(editor, 1));
    EXPECT_GT(watch.changes, 0) << "a real swap writes the order";
    EXPECT_EQ(chainOf(*rig.board), (std::array<int, 8> { 1, 0, 2, 3, 4, 5, 6, 7 }));
    expectTilesAtTheirSlots(editor, *rig.board);
}

TEST(BoardChainEditing, HousePillRestoresTheUnpinnedPedals)
{
    auto rig = makeEditor();
    // The chain is fully reversed, then kinds 7 and 0 are pinned where they stand, at positions 0
    // and 7. The pill must leave both there and fill positions 1 to 6 with the other kinds in
    // ascending order, which gives 7 1 2 3 4 5 6 0.
    const int order[8] = { 7, 6, 5, 4, 3, 2, 1, 0 };
    rig.board->setChainOrder(order);
    rig.board->setPinned(7, true);
    rig.board->setPinned(0, true);
    rig.editor->layoutTiles();

    Mouse mouse(rig.editor->getHousePill());
    mouse.press({ 20.0f, 10.0f });
    mouse.release({ 20.0f, 10.0f });
    EXPECT_EQ(chainOf(*rig.board), (std::array<int, 8> { 7, 1, 2, 3, 4, 5, 6, 0 }));
    expectTilesAtTheirSlots(*rig.editor, *rig.board);
}

// Counts the requests to repaint the whole editor (a child's repaint asks for its own area only).
struct WholeRepaints : juce::CachedComponentImage
{
    // The count lives in the test, because the component owns this object and deletes it when the
    // image is replaced or cleared.
    explicit WholeRepaints(int& counter) : count(counter) {}
    void paint(juce::Graphics&) override {}
    // JUCE calls this when the whole component is to be repainted, and invalidate for a part of
    // it. Returning true lets the request carry on as it would without the counter.
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}
    int& count;
};

TEST(BoardChainEditing, DragRepaintsOncePerDropBoxAndOutlinesTheTarget)
{
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    editor.setVisible(true); // hidden components take no repaints
    const auto clear = render(editor, "drag-before");

    auto& tile = editor.getTile(1); // slot 1
    Mouse mouse(tile);
    const auto local = [&tile](juce::Point<int> editorPoint) { return (editorPoint - tile.getPosition()).toFloat(); };
    mouse.press({ 80.0f, 200.0f });
    mouse.drag(local(slotCentre(editor, 1)).translated(0.0f, 40.0f)); // starts the drag inside box 1
    ASSERT_TRUE(tile.isDragging());

    // The counter goes in once the drag is under way, so picking up the tile is not counted.
    int repaints = 0;
    editor.setCachedComponentImage(new WholeRepaints(repaints));
    repaints = 0; // installing the counter repaints once
    // Boxes entered: 0, then 4 (below it), then 5, each with several moves; then out of every box.
    for (const int slot : { 0, 4, 5 })
        for (const float dy : { -20.0f, 0.0f, 20.0f })
            mouse.drag(local(slotCentre(editor, slot)).translated(0.0f, dy));
    // Nine moves but three repaints: a move within the box already entered adds none.
    EXPECT_EQ(repaints, 3);
    mouse.drag(local(toPixel(editor, { 1050.0f, 300.0f })));
    mouse.drag(local(toPixel(editor, { 1060.0f, 310.0f })));
    // Leaving the boxes costs one repaint, and the second move outside costs none.
    EXPECT_EQ(repaints, 4);
    EXPECT_EQ(editor.getDropSlot(), -1);
    mouse.drag(local(slotCentre(editor, 0)));
    EXPECT_EQ(repaints, 5);
    // The counter's paint draws nothing, so it is taken off before the editor is rendered again.
    // Passing null also deletes it.
    editor.setCachedComponentImage(nullptr);

    ASSERT_EQ(editor.getDropSlot(), 0);
    const auto outlined = render(editor, "drag-outline-slot0");
    const auto probe = toPixel(editor, { 149.0f, 200.0f });
    const auto background = meanAround(clear, probe, 1);
    const juce::Colour outline(board::palette::dropOutline);
    // The outline is translucent, so the expected colour is a blend with what the same point
    // showed before the drag. With an alpha of 0.5, a channel of 100 under an outline of 200 would
    // come to 150.
    const double a = outline.getFloatAlpha();
    const Rgb expected { background.r * (1 - a) + outline.getRed() * a, background.g * (1 - a) + outline.getGreen() * a,
                         background.b * (1 - a) + outline.getBlue() * a };
    EXPECT_TRUE(near(meanAround(outlined, probe, 1), expected, 8.0)) << "slot 0's outline";

    mouse.release(local(slotCentre(editor, 0)));
    EXPECT_EQ(editor.getDropSlot(), -1);
    EXPECT_TRUE(near(meanAround(render(editor, "drag-dropped"), probe, 1), background, 3.0)) << "the drop clears it";
    EXPECT_EQ(chainOf(*rig.board), (std::array<int, 8> { 1, 0, 2, 3, 4, 5, 6, 7 }));
}

TEST(HousePillPaint, PressSinksTheBrassAndHoverDarkensTheOutline)
{
    HousePill pill;
    pill.setBounds(0, 0, 192, 39);
    // The middle column of a pill 192 wide, well away from its ends.
    const int x = 96;
    const auto normal = render(pill, "pill-normal");
    pill.setState(juce::Button::buttonDown);
    const auto down = render(pill, "pill-down");
    pill.setState(juce::Button::buttonOver);
    const auto over = render(pill, "pill-over");

    // A pressed pill is also under the mouse: compare it with the hovered one.
    EXPECT_EQ(over.getPixelAt(x, 1).getAlpha(), 255) << "brass from the top";
    EXPECT_LT(down.getPixelAt(x, 1).getAlpha(), 200) << "pressed, the brass starts a pixel lower";
    EXPECT_EQ(down.getPixelAt(x, 0), over.getPixelAt(x, 0)) << "the outline stays";

    const auto outline = rgbOf(board::palette::pill::outlineOver);
    EXPECT_TRUE(near(meanAround(over, { x, 0 }, 0), outline, 3.0)) << "hovered: opaque outline";
    // The tolerance is wider here because this is a negative check: the resting colour must differ
    // from the outline by more than the hovered one is allowed to.
    EXPECT_FALSE(near(meanAround(normal, { x, 0 }, 0), outline, 8.0)) << "at rest the brass shows through";
}
} // namespace
