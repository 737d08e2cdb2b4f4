/*
 * Exercises the preset menu, the preset box, the stepping arrows and the cards that ask for a name
 * or a confirmation. Presets are written through the rig and one is loaded into the processor; a
 * tick or a sync call then brings the box into line with it. Menu results are plain ids: presets
 * count up from 101 in stored order, and 1 to 4 are save, save over, rename and delete. The tests
 * feed such ids straight to the face, so no menu has to be opened.
 */
#include "tests/galdris_ui/presets/PresetTestSupport.h"

#include "board_ui/look/Glyphs.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::alphaByte;
using galdris_ui_test::childNamed;
using galdris_ui_test::itemsOf;
using galdris_ui_test::MenuItem;
using galdris_ui_test::writePresets;

// Taken from the same function as the look uses, so expected texts follow the glyph. In the menu
// it marks entries that open a card; saving over a preset acts at once and has none.
const juce::String dots = board::glyphs::menuEllipsis();

// The size is asserted first because the loop indexes both lists by the expected length. A failed
// assertion leaves just this helper, not the calling test. For separators the flag alone is
// compared, so their other fields in the tables carry no meaning.
void expectItems(const std::vector<MenuItem>& actual, const std::vector<MenuItem>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(actual[i].separator, expected[i].separator);
        if (expected[i].separator)
            continue;
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].enabled, expected[i].enabled);
        EXPECT_EQ(actual[i].ticked, expected[i].ticked);
    }
}

TEST(FacePresets, WithNoPresetsTheMenuOffersOnlyToSaveAndTheArrowsAreDimmed)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    const auto built = face.buildPresetMenu();
    // The fields are id, text, enabled, ticked and separator. The placeholder has id -1 and is
    // disabled; the actions that need a current preset stay in the menu, greyed out and without a
    // name.
    expectItems(itemsOf(built.menu), {
                                         { -1, "No presets yet", false, false, false },
                                         { 0, {}, false, false, true },
                                         { 1, "Save as new preset" + dots, true, false, false },
                                         { 2, "Save over preset", false, false, false },
                                         { 3, "Rename preset", false, false, false },
                                         { 4, "Delete preset", false, false, false },
                                     });
    for (const char* arrow : { "preset:prev", "preset:next" })
    {
        EXPECT_FALSE(childNamed(face, arrow).isEnabled()) << arrow;
        EXPECT_EQ(alphaByte(childNamed(face, arrow)), 89) << arrow;
    }
    EXPECT_EQ(face.getPresetBox().getNumItems(), 0);
}

// The current preset is ticked while the sound still equals it; once a knob moves the box
// falls back to "- Manual -" but the menu still acts on that preset.
TEST(FacePresets, TheCurrentPresetIsTickedUntilTheSoundMovesAway)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    writePresets(rig, { "Clean", "Crunch" });
    ASSERT_TRUE(rig.processor.loadUserPreset("Crunch"));
    face.tickForTesting();
    auto& box = face.getPresetBox();
    // Crunch is the second preset, at index 1, so its id is 101 + 1 and its number reads "02".
    EXPECT_EQ(box.getSelectedId(), 102);
    EXPECT_EQ(box.getText(), "Crunch");
    EXPECT_EQ(face.getPresetLook().numberText(box), "02");
    for (const char* arrow : { "preset:prev", "preset:next" })
    {
        EXPECT_TRUE(childNamed(face, arrow).isEnabled()) << arrow;
        EXPECT_EQ(alphaByte(childNamed(face, arrow)), 255) << arrow;
    }

    const std::vector<MenuItem> withCrunch {
        { 101, "Clean", true, false, false },
        { 102, "Crunch", true, true, false },
        { 0, {}, false, false, true },
        { 1, "Save as new preset" + dots, true, false, false },
        { 2, "Save over \"Crunch\"", true, false, false },
        { 3, "Rename \"Crunch\"" + dots, true, false, false },
        { 4, "Delete \"Crunch\"" + dots, true, false, false },
    };
    expectItems(itemsOf(face.buildPresetMenu().menu), withCrunch);

    rig.setPlain("input", 0.8f);
    face.tickForTesting();
    EXPECT_EQ(box.getSelectedId(), 0);
    EXPECT_EQ(box.getText(), "");
    EXPECT_EQ(box.getTextWhenNothingSelected(), "- Manual -");
    EXPECT_EQ(face.getPresetLook().numberText(box), "--");
    // Copying the earlier list and clearing one tick demands that everything else stays, including
    // the entries that name Crunch.
    auto edited = withCrunch;
    edited[1].ticked = false;
    expectItems(itemsOf(face.buildPresetMenu().menu), edited);
}

// The box keeps its items (and an item's own flags) while the names stay; nothing it does sends
// a change, so no listener mistakes a sync for a choice.
TEST(FacePresets, TheBoxRebuildsItsItemsOnlyWhenANameChangesAndNeverNotifies)
{
    galdris_ui_test::FaceRig rig;
    auto& face = *rig.face;
    auto& box = face.getPresetBox();
    int changes = 0;
    // The listener is attached before the first sync, so filling the empty box is covered as well
    // as the later updates.
    box.onChange = [&changes] { ++changes; };
    writePresets(rig, { "A", "B" });
    face.syncPresetBox();
    ASSERT_EQ(box.getNumItems(), 2);
    box.setItemEnabled(101, false); // a mark that a rebuild would wipe

    ASSERT_TRUE(rig.processor.loadUserPreset("B"));
    face.syncPresetBox();
    EXPECT_EQ(box.getSelectedId(), 102);
    EXPECT_FALSE(box.isItemEnabled(101)) << "same names: the items stay";

    ASSERT_EQ(rig.processor.renameUserPreset("A", "C"), 0);
    face.syncPresetBox();
    ASSERT_EQ(box.getNumItems(), 2);
    // The renamed preset keeps its place in front of B and is not sorted behind it, so B remains
    // the second item with id 102.
    EXPECT_EQ(box.getItemText(0), "C");
    EXPECT_TRUE(box.isItemEnabled(101)) << "a new name: the items are made again";
    EXPECT_EQ(box.getSelectedId(), 102);

    rig.setPlain("input", 0.85f);
    face.syncPresetBox();
    EXPECT_EQ(box.getSelectedId(), 0);
    EXPECT_EQ(changes, 0);
}

// The menu is sized by the face's scale but never below its scale-1 sizes, and opens
// right-aligned under the "Presets ▾" button.
TEST(FacePresets, TheMenuGrowsWithTheFaceButNotBelowItsBaseSize)
{
    // At scale 1.5 the base sizes 220, 24 and 17 become 330, 36 and 25.5. At 304 x 602 the scale
    // is 0.8 and would give 176, 19.2 and 13.6, so the base sizes are kept instead.
    const struct
    {
        int width, height;
        int menuWidth, itemHeight;
        float fontHeight;
    } cases[] = {
        { 570, 1128, 330, 36, 25.5f }, // scale 1.5
        { 380, 752, 220, 24, 17.0f },  // scale 1
        { 304, 602, 220, 24, 17.0f },  // scale 0.8
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        galdris_ui_test::FaceRig rig;
        auto& face = *rig.face;
        face.setBounds(0, 0, c.width, c.height);
        const auto built = face.buildPresetMenu();
        const auto button = childNamed(face, "preset:menu").getScreenBounds();
        EXPECT_EQ(built.options.getMinimumWidth(), c.menuWidth);
        EXPECT_EQ(built.options.getStandardItemHeight(), c.itemHeight);
        const auto target = built.options.getTargetScreenArea();
        // The target area has the button's height and position but the menu's width, reaching left
        // from the button's right edge. A menu of that same width placed under it therefore ends
        // flush with the button.
        EXPECT_EQ(target.getWidth(), c.menuWidth);
        EXPECT_EQ(target.getRight(), button.getRight());
        EXPECT_EQ(target.getY(), button.getY());
        EXPECT_EQ(target.getHeight(), button.getHeight());
        EXPECT_FLOAT_EQ(face.getPresetLook().getPopupMenuFont().getHeight(), c.fontHeight);
    }
}

// Starts each of its tests with presets A, B and C, with B current in the middle, so a step in
// either direction has a neighbour. The final syncPlates brings the face up to date with what was
// loaded behind its back.
struct PresetsAndFace : ::testing::Test
{
    void SetUp() override
    {
        writePresets(rig, { "A", "B", "C" });
        ASSERT_TRUE(rig.processor.loadUserPreset("B"));
        face().syncPlates();
    }

    // Dereferences the rig's pointer, so it must not be called once a test has reset the face.
    galdris_ui::Face& face() { return *rig.face; }
    // Refers to the processor's own string: it shows later changes and can still be read after the
    // face is gone.
    const juce::String& current() { return rig.processor.currentPreset; }

    galdris_ui_test::FaceRig rig;
};

TEST_F(PresetsAndFace, MenuResultsLoadSaveOverOrOpenTheCardOfTheirKind)
{
    face().presetMenuChosen(101);
    EXPECT_EQ(current(), "A");
    EXPECT_FLOAT_EQ(rig.plain("input"), 0.1f);
    // No tick comes in between, so choosing from the menu has to update the box by itself.
    EXPECT_EQ(face().getPresetBox().getSelectedId(), 101);

    // Save over: at once, no card, and the file holds the new sound.
    rig.setPlain("input", 0.75f);
    face().presetMenuChosen(2);
    EXPECT_FALSE(face().getPresetPanel().isVisible());
    // A second store reads the file afresh, which shows that the new sound reached the disk and
    // not just the processor's memory.
    galdris::UserPresetStore reread(rig.folders.presetsFile);
    reread.load();
    ASSERT_EQ(reread.indexOf("A"), 0);
    const auto record = reread.entries[0].state.getChildWithProperty("id", "input");
    EXPECT_FLOAT_EQ(static_cast<float>(static_cast<double>(record.getProperty("value"))), 0.75f);
    EXPECT_EQ(face().getPresetBox().getSelectedId(), 101) << "the sound equals the preset again";

    // Result 2 has no row because it opens no card. Each card is told the current preset's name,
    // even the save card, whose field offers a name of its own.
    const struct
    {
        int result;
        galdris_ui::PresetPanel::Kind kind;
        const char* field; // null: no name field
    } cards[] = {
        { 1, galdris_ui::PresetPanel::Kind::save, "My preset" },
        { 3, galdris_ui::PresetPanel::Kind::rename, "A" },
        { 4, galdris_ui::PresetPanel::Kind::remove, nullptr },
    };
    for (const auto& c : cards)
    {
        SCOPED_TRACE(c.result);
        auto& panel = face().getPresetPanel();
        // Closing first makes the visibility check count for this result and not for the card left
        // by the previous row.
        panel.close();
        face().presetMenuChosen(c.result);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.kind(), c.kind);
        EXPECT_EQ(panel.getPresetName(), "A");
        // Checks both ways: a missing field where one is due and an unexpected field on the delete
        // card. It also guards the dereference below.
        ASSERT_EQ(panel.nameEditor() != nullptr, c.field != nullptr);
        if (c.field != nullptr)
        {
            EXPECT_EQ(panel.nameEditor()->getText(), c.field);
        }
    }
}

TEST_F(PresetsAndFace, DismissalsStrayResultsAndLateResultsChangeNothing)
{
    const auto bytes = rig.folders.presetsFile.loadFileAsString();
    // JUCE reports a dismissed menu as 0, and -1 is the placeholder's id. The others probe the
    // edges: 5 follows the last action, 100 precedes the first preset, 104 follows C at 103, and
    // 9000 is far outside.
    for (int result : { 0, -1, 5, 100, 104, 9000 })
    {
        face().presetMenuChosen(result);
        EXPECT_EQ(current(), "B") << result;
        EXPECT_FALSE(face().getPresetPanel().isVisible()) << result;
    }
    EXPECT_EQ(rig.folders.presetsFile.loadFileAsString(), bytes);

    // The menu outlives the face: its result then finds nobody.
    auto built = face().buildPresetMenu();
    rig.face.reset();
    // On a living face these two would load A and save over the current preset. The callback must
    // notice that its face was destroyed and return without touching it.
    built.chosen(101);
    built.chosen(2);
    EXPECT_EQ(current(), "B");
}

TEST_F(PresetsAndFace, SteppingWrapsAndStartsFromTheCurrentPresetEvenWhenEdited)
{
    const struct
    {
        const char* from; // "": no current preset
        bool edited;
        int delta;
        const char* to;
    } cases[] = {
        { "C", false, +1, "A" }, { "A", false, -1, "C" }, { "A", false, +1, "B" },
        { "B", true, +1, "C" },  { "", false, +1, "A" },  { "", false, -1, "C" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + (c.delta > 0 ? " >" : " <"));
        // The rows without a current preset must stay at the end of the table: this branch
        // destroys the fixture's face, which the rows with a named preset go on to use.
        if (juce::String(c.from).isEmpty())
        {
            // Another instance's presets; this one has chosen none of them.
            rig.face.reset();
            galdris_ui_test::FaceRig fresh;
            writePresets(fresh, { "A", "B", "C" });
            fresh.face->syncPlates();
            fresh.face->stepPreset(c.delta);
            EXPECT_EQ(fresh.processor.currentPreset, c.to);
            // The name alone would not prove a load; this confirms that the sound matches the
            // preset too.
            EXPECT_TRUE(fresh.processor.presetUnchanged());
            continue;
        }
        ASSERT_TRUE(rig.processor.loadUserPreset(c.from));
        // The edit has to follow the load, which would otherwise overwrite it.
        if (c.edited)
            rig.setPlain("input", 0.95f);
        face().stepPreset(c.delta);
        EXPECT_EQ(current(), c.to);
        EXPECT_EQ(face().getPresetBox().getText(), c.to);
    }
}

TEST(FacePresets, SteppingWithNoPresetsDoesNothing)
{
    galdris_ui_test::FaceRig rig;
    // A value set by hand serves as a marker: had stepping loaded or reset anything, it would be
    // gone. With an empty list there is no index to wrap to, so both directions must leave the
    // sound and the current preset alone.
    rig.setPlain("input", 0.66f);
    rig.face->stepPreset(+1);
    rig.face->stepPreset(-1);
    EXPECT_TRUE(rig.processor.currentPreset.isEmpty());
    EXPECT_FLOAT_EQ(rig.plain("input"), 0.66f);
}
} // namespace
