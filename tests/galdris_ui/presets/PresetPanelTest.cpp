/*
 * Drives the preset card through a whole pedal and face: opens it to save, rename or delete, types
 * a name, presses its button, then checks the card, the preset box, the processor and the presets
 * file. Where a test needs a current preset, it writes the file first, loads a preset and then
 * opens the card, since rename and delete start from the current one. Stored names are read back
 * through a separate store, so a change held just in the processor's memory does not pass. Box ids
 * are 101 plus the preset's place in the list.
 */
#include "tests/galdris_ui/presets/PresetTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using Kind = galdris_ui::PresetPanel::Kind;
using galdris_ui_test::blockPresetWrites;
using galdris_ui_test::storedNames;
using galdris_ui_test::writePresets;

struct PresetCard : ::testing::Test
{
    galdris_ui::Face& face() { return *rig.face; }
    galdris_ui::PresetPanel& card() { return rig.face->getPresetPanel(); }
    // Looks the field up on every call, because the delete card has none and closing drops it.
    // Don't keep the reference across a commit that may close the card.
    juce::TextEditor& field()
    {
        auto* editor = card().nameEditor();
        // Throwing ends the test with a readable message, where dereferencing null would take the
        // whole test program down.
        if (editor == nullptr)
            throw std::runtime_error("the card has no name field");
        return *editor;
    }
    // Types into the field and presses the card's action button.
    void typeAndCommit(const juce::String& text)
    {
        field().setText(text, false);
        // The button is chosen by the kind the card is open as, so the card must already be open.
        galdris_ui_test::pressCentre(card().actionButton(card().kind()));
    }
    void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    galdris_ui_test::FaceRig rig;
};

TEST_F(PresetCard, OpensWithTheActionOfItsKindAndAFieldForSaveAndRename)
{
    writePresets(rig, { "Crunch" });
    ASSERT_TRUE(rig.processor.loadUserPreset("Crunch"));
    const struct
    {
        Kind kind;
        bool field;
        // The save card offers a fresh name even though "Crunch" is current, while rename starts
        // from the current name and delete has nothing to type.
        const char* text;
    } cases[] = { { Kind::save, true, "My preset" }, { Kind::rename, true, "Crunch" }, { Kind::remove, false, "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Leaves an old sentence on the card so that the check below proves opening clears it.
        card().showError("left from before");
        face().openPresetPanel(c.kind);
        EXPECT_TRUE(card().isVisible());
        EXPECT_TRUE(card().errorText().isEmpty());
        EXPECT_EQ(card().getPresetName(), "Crunch");
        EXPECT_TRUE(card().cancelButton().isVisible());
        // Exactly one of the three action buttons may show, so a kind opened over the previous one
        // must hide that one's button.
        for (auto k : { Kind::save, Kind::rename, Kind::remove })
            EXPECT_EQ(card().actionButton(k).isVisible(), k == c.kind);
        ASSERT_EQ(card().nameEditor() != nullptr, c.field);
        if (c.field)
        {
            EXPECT_EQ(field().getText(), c.text);
            EXPECT_EQ(field().getBounds(), juce::Rectangle<int>(20, 42, 264, 28));
        }
        // Bounds are in the card's own coordinates. The action button ends at 188 + 96 = 284,
        // flush with the field's right edge at 20 + 264, and CANCEL starts at the field's left
        // edge.
        EXPECT_EQ(card().actionButton(c.kind).getBounds(), juce::Rectangle<int>(188, 96, 96, 22));
        EXPECT_EQ(card().cancelButton().getBounds(), juce::Rectangle<int>(20, 96, 96, 22));
        // JUCE draws later children on top, so the last index means the card covers the rest of
        // the face.
        EXPECT_EQ(face().getIndexOfChildComponent(&card()), face().getNumChildComponents() - 1);
    }
    galdris_ui_test::pressCentre(card().cancelButton());
    EXPECT_FALSE(card().isVisible());
    EXPECT_EQ(card().nameEditor(), nullptr);
}

TEST_F(PresetCard, SuggestsTheCaptureOrMyPresetNumberedPastStoredNames)
{
    // Holds "Lead" and "Lead 2" to "Lead 99", 99 names in all, so no number up to the limit is
    // free.
    std::vector<juce::String> ninetyNine { "Lead" };
    for (int n = 2; n <= 99; ++n)
        ninetyNine.push_back("Lead " + juce::String(n));
    const struct
    {
        // The first free number wins, not the highest plus one: with "Crunch" and "Crunch 3"
        // stored the answer is "Crunch 2". The 45-character capture name is cut to 40, and as its
        // fortieth character is a space, 39 remain.
        std::vector<juce::String> stored;
        const char* capture; // null: no capture loaded
        const char* suggestion;
    } cases[] = {
        { {}, nullptr, "My preset" },
        { { "My preset", "My preset 2" }, nullptr, "My preset 3" },
        { { "My preset 2" }, nullptr, "My preset" },
        { { "Crunch" }, "Crunch", "Crunch 2" },
        { { "Crunch", "Crunch 3" }, "Crunch", "Crunch 2" },
        { {}, "Forty-five characters of name, and then more!", "Forty-five characters of name, and then" },
        { ninetyNine, "Lead", "Lead 99" },           // the search ends at 99 even when it is taken
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.suggestion);
        // A pedal per case, so that a capture loaded for one case cannot shape the suggestion of
        // the next.
        galdris_ui_test::FaceRig local;
        galdris::UserPresetStore store(local.folders.presetsFile);
        for (const auto& name : c.stored)
            store.entries.push_back({ name, local.processor.buildState() });
        ASSERT_TRUE(store.save());
        if (c.capture != nullptr)
        {
            ASSERT_TRUE(local.processor.loadSlotFile(0, galdris_ui_test::writeCapture("suggest.nam", c.capture, "amp")));
        }
        local.face->syncPlates();
        local.face->openPresetPanel(Kind::save);
        ASSERT_NE(local.face->getPresetPanel().nameEditor(), nullptr);
        EXPECT_EQ(local.face->getPresetPanel().nameEditor()->getText(), c.suggestion);
    }
}

TEST_F(PresetCard, SavingNeedsANameCutsItToFortyAndClosesTheCard)
{
    face().openPresetPanel(Kind::save);
    // Spaces and a tab count as no name. The field must still hold them unchanged, so the check is
    // made on a trimmed copy.
    typeAndCommit("   \t ");
    EXPECT_TRUE(card().isVisible());
    EXPECT_EQ(card().errorText(), "Give the preset a name");
    EXPECT_EQ(field().getText(), "   \t ") << "the typed text stays";
    EXPECT_TRUE(storedNames(rig).isEmpty());

    // Eight times "Crunch" is 48 characters, cut here to 45. The stored name is the first 40: six
    // whole words (36) and "Crun". With no spaces in it, trimming cannot account for the shorter
    // length.
    const auto long45 = juce::String::repeatedString("Crunch", 8).substring(0, 45);
    ASSERT_EQ(long45.length(), 45);
    typeAndCommit(long45);
    EXPECT_FALSE(card().isVisible());
    EXPECT_EQ(card().nameEditor(), nullptr);
    EXPECT_EQ(storedNames(rig), juce::StringArray { long45.substring(0, 40) });
    EXPECT_EQ(rig.processor.currentPreset, long45.substring(0, 40));
    EXPECT_EQ(face().getPresetBox().getSelectedId(), 101);
    // Lets whatever the press left queued run while the pedal still exists.
    pumpMessages();
}

// Return and Escape reach the card from its own field: the field must outlive its callback.
TEST_F(PresetCard, ReturnCommitsAndEscapeClosesWithoutSaving)
{
    face().openPresetPanel(Kind::save);
    field().setText("Nope", false);
    // Calls the key handler directly, so the test needs no window or keyboard focus. True means
    // the field took the key.
    EXPECT_TRUE(field().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    pumpMessages(); // the field answers its keys on a later turn of the loop
    EXPECT_FALSE(card().isVisible());
    EXPECT_EQ(card().nameEditor(), nullptr);
    EXPECT_TRUE(storedNames(rig).isEmpty());

    face().openPresetPanel(Kind::save);
    field().setText("Yes", false);
    EXPECT_TRUE(field().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    pumpMessages();
    EXPECT_FALSE(card().isVisible());
    EXPECT_EQ(card().nameEditor(), nullptr);
    EXPECT_EQ(storedNames(rig), juce::StringArray { "Yes" });
}

TEST_F(PresetCard, AFileThatCannotBeWrittenKeepsTheCardOpenWithItsSentence)
{
    writePresets(rig, { "Crunch" });
    ASSERT_TRUE(rig.processor.loadUserPreset("Crunch"));
    // Must come after the setup above, which has to write the same file itself.
    blockPresetWrites(rig);

    face().openPresetPanel(Kind::save);
    typeAndCommit("Lead");
    EXPECT_TRUE(card().isVisible());
    EXPECT_EQ(card().errorText(), "The preset could not be saved");

    // The card is still open from the failed save, so this also switches its kind without a cancel
    // in between.
    face().openPresetPanel(Kind::rename);
    typeAndCommit("Lead");
    EXPECT_TRUE(card().isVisible());
    EXPECT_EQ(card().errorText(), "The preset could not be renamed");

    face().openPresetPanel(Kind::remove);
    galdris_ui_test::pressCentre(card().actionButton(Kind::remove));
    EXPECT_TRUE(card().isVisible());
    EXPECT_EQ(card().errorText(), "The preset could not be deleted");
    // After a failed delete the list, the box, the current name and the file must still agree.
    // Dropping the entry from memory before the write succeeds would hide a preset that is still
    // stored.
    EXPECT_EQ(rig.processor.presets.indexOf("Crunch"), 0) << "still listed, as the file still holds it";
    EXPECT_EQ(face().getPresetBox().getNumItems(), 1);
    EXPECT_EQ(rig.processor.currentPreset, "Crunch");
    EXPECT_EQ(storedNames(rig), juce::StringArray { "Crunch" });
}

TEST_F(PresetCard, RenamingRefusesATakenNameAndAVanishedPreset)
{
    writePresets(rig, { "A", "B" });
    ASSERT_TRUE(rig.processor.loadUserPreset("A"));

    face().openPresetPanel(Kind::rename);
    // The spaces are trimmed before comparing, so this collides with "B", and the sentence quotes
    // the trimmed name. Had a refusal closed the card, the next typeAndCommit would throw for want
    // of a field.
    typeAndCommit(" B ");
    EXPECT_EQ(card().errorText(), "A preset is already called \"B\"");
    typeAndCommit("  ");
    EXPECT_EQ(card().errorText(), "Give the preset a name");
    typeAndCommit("b"); // names compare exactly
    EXPECT_FALSE(card().isVisible());
    // The renamed preset keeps its place in the list. The extra parentheses stop the macro from
    // taking the comma inside the braces as an argument separator.
    EXPECT_EQ(storedNames(rig), (juce::StringArray { "b", "B" }));
    EXPECT_EQ(rig.processor.currentPreset, "b");
    EXPECT_EQ(face().getPresetBox().getItemText(0), "b");

    // Another instance deletes it while the card is open.
    face().openPresetPanel(Kind::rename);
    // Stands in for the other instance with its own store on the same file. The processor's list
    // is not reloaded here, so the rename has to consult the file to notice the loss.
    galdris::UserPresetStore other(rig.folders.presetsFile);
    other.load();
    other.entries.erase(other.entries.begin());
    ASSERT_TRUE(other.save());
    typeAndCommit("C");
    EXPECT_TRUE(card().isVisible());
    // The sentence names the preset the card was opened for, not the new name typed.
    EXPECT_EQ(card().errorText(), "\"b\" is not in your presets");
}

TEST_F(PresetCard, RenamingToItsOwnNameClosesWithoutWriting)
{
    writePresets(rig, { "A" });
    ASSERT_TRUE(rig.processor.loadUserPreset("A"));
    const auto file = rig.folders.presetsFile;
    // An old time makes a rewrite visible even if it puts back identical bytes. It is read back
    // below rather than assumed, as a file system may round it.
    ASSERT_TRUE(file.setLastModificationTime(juce::Time(2020, 0, 1, 12, 0)));
    const auto bytes = file.loadFileAsString();
    const auto time = file.getLastModificationTime();

    face().openPresetPanel(Kind::rename);
    typeAndCommit("A");
    EXPECT_FALSE(card().isVisible());
    EXPECT_EQ(file.loadFileAsString(), bytes);
    EXPECT_EQ(file.getLastModificationTime(), time);
}

TEST_F(PresetCard, DeletingTheCurrentPresetLeavesManualAndAnotherKeepsIt)
{
    writePresets(rig, { "A", "B", "C" });
    ASSERT_TRUE(rig.processor.loadUserPreset("C"));
    face().syncPlates();
    ASSERT_EQ(face().getPresetBox().getSelectedId(), 103);

    // Another preset goes (as from another card's name): C stays current and moves up one.
    face().commitPresetPanel(Kind::remove, "A", {});
    EXPECT_EQ(rig.processor.currentPreset, "C");
    // Ids follow position, so when "A" goes, "C" moves from 103 to 102 and the box has to be
    // selected again although the current preset has not changed.
    EXPECT_EQ(face().getPresetBox().getSelectedId(), 102);

    const int counter = rig.processor.changeCounter.load();
    face().openPresetPanel(Kind::remove);
    EXPECT_EQ(card().getPresetName(), "C");
    galdris_ui_test::pressCentre(card().actionButton(Kind::remove));
    EXPECT_FALSE(card().isVisible());
    // One deletion counts as one change. The counter is read after "A" was removed, so that
    // earlier deletion does not enter the sum.
    EXPECT_EQ(rig.processor.changeCounter.load(), counter + 1);
    EXPECT_TRUE(rig.processor.currentPreset.isEmpty());
    // Id 0 is how a juce::ComboBox says that nothing is selected.
    EXPECT_EQ(face().getPresetBox().getSelectedId(), 0);
    EXPECT_EQ(face().getPresetBox().getText(), "");
    EXPECT_EQ(storedNames(rig), juce::StringArray { "B" });
}

TEST_F(PresetCard, APresetThatVanishedMeanwhileClosesTheDeleteCardSilently)
{
    writePresets(rig, { "A" });
    ASSERT_TRUE(rig.processor.loadUserPreset("A"));
    face().openPresetPanel(Kind::remove);
    // This store is saved without loading first, so its empty list replaces the file's contents.
    galdris::UserPresetStore other(rig.folders.presetsFile);
    other.entries.clear();
    ASSERT_TRUE(other.save());
    galdris_ui_test::pressCentre(card().actionButton(Kind::remove));
    // The preset is already gone, which is what the user asked for, so this counts as done. Rename
    // reports the same situation as an error, because it has nothing left to rename.
    EXPECT_FALSE(card().isVisible());
    EXPECT_TRUE(card().errorText().isEmpty());
}

// The card's look at probe points: its fill, its outline in the accent, the error line's ink.
TEST_F(PresetCard, PaintsTheCardTheQuestionAndTheErrorLine)
{
    writePresets(rig, { "Crunch" });
    ASSERT_TRUE(rig.processor.loadUserPreset("Crunch"));
    face().openPresetPanel(Kind::remove);
    card().showError("The preset could not be deleted");
    const auto image = galdris_ui_test::render(card());
    // The buttons end at 96 + 22 = 118 and leave a gap from x 116 to 188, so this point touches
    // neither of them.
    EXPECT_EQ(image.getPixelAt(150, 120), juce::Colour(0xFF140F08)) << "the card's fill under the buttons";
    const auto edge = image.getPixelAt(150, 0);
    EXPECT_GT(edge.getRed(), 120) << "the accent outline: " << edge.toDisplayString(true);

    // Counts the pixels in an area that pass a test. The right and bottom edges are exclusive, as
    // in juce::Rectangle.
    const auto countInk = [&image](juce::Rectangle<int> area, auto test)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += test(image.getPixelAt(x, y)) ? 1 : 0;
        return n;
    };
    const auto reddish = [](juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 60; };
    const auto light = [](juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 170 && c.getBlue() > 150; };
    // The ink checks use low minimum counts instead of exact pixels, so that small differences in
    // how glyphs are drawn do not fail them.
    EXPECT_GT(countInk({ 20, 40, 264, 20 }, light), 20) << "the question";
    EXPECT_GT(countInk({ 20, 78, 264, 16 }, reddish), 10) << "the error line under it";
    // No error ink may reach the question's band, which ends at y 60, while the error line's
    // starts at 78.
    EXPECT_EQ(countInk({ 20, 40, 264, 20 }, reddish), 0);
}
} // namespace
