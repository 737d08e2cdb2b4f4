/*
 * Exercises the library tray's filter chips, search field, chip wrapping and empty-list sentences
 * against a real library in a TrayRig. Captures are added first and the tray is then opened for a
 * slot, which loads the entries and builds chips and rows. A chip or search text narrows the rows,
 * and the tests read the result back as chip keys, row names and the chip layout. Direct changes
 * to the chip key or search text need rebuildRows to take effect, and changes to the library need
 * reloadEntries before that.
 */
#include "board_ui/look/Glyphs.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::TrayRig;
using Names = std::vector<std::string>;

std::vector<std::string> chipKeys(const galdris_ui::LibraryTray& tray)
{
    std::vector<std::string> keys;
    for (const auto& chip : tray.getChips())
        keys.push_back(chip.key);
    return keys;
}

juce::StringArray chipLabels(const galdris_ui::LibraryTray& tray)
{
    juce::StringArray labels;
    for (const auto& chip : tray.getChips())
        labels.add(chip.label);
    return labels;
}

// Finds a chip in the laid-out list, not just the list of chips. The reference points into the
// tray's own layout, so use it before anything rebuilds the chips. An unknown key records a
// failure and yields the first chip, which requires a layout that is not empty.
const galdris_ui::LibraryTray::PlacedChip& placed(const galdris_ui::LibraryTray& tray, const std::string& key)
{
    for (const auto& chip : tray.getChipLayout())
        if (chip.key == key)
            return chip;
    ADD_FAILURE() << "no chip " << key;
    return tray.getChipLayout().front();
}

void clickChip(galdris_ui::LibraryTray& tray, const std::string& key)
{
    // The centre is taken by value, so it stays valid when the press makes the tray lay its chips
    // out again.
    const auto centre = placed(tray, key).bounds.getCentre();
    galdris_ui_test::press(tray, centre);
}

TEST(LibraryTrayChips, OneChipPerGearTypeInTheLibrarysOrderOnCaptureSlotsOnly)
{
    TrayRig rig;
    // Added in a different order from the one expected below, so the chips cannot pass by
    // following insertion order. The cabinet adds no chip.
    rig.addCapture("bass.nam", {}, "bass_amp");
    rig.addCapture("rig.nam", {}, "full_rig");
    rig.addCapture("amp.nam", {}, "amp");
    rig.addCapture("stack.nam", {}, "amp_pedal_cab");
    rig.addCabinet("c1.wav");

    rig.tray->openForSlot(0);
    EXPECT_EQ(chipKeys(*rig.tray), (Names { "all", "fav", "recent", "gear:amp", "gear:amp_pedal_cab", "gear:full_rig", "gear:bass_amp" }));
    // FULL RIG appears twice because amp_pedal_cab and full_rig share a label; their keys stay
    // distinct, so each is still a filter of its own.
    juce::StringArray labels;
    for (const auto& label : { juce::String("ALL"), board::glyphs::favoritesChipLabel(), juce::String("RECENT"), juce::String("AMP"),
                               juce::String("FULL RIG"), juce::String("FULL RIG"), juce::String("BASS AMP") })
        labels.add(label);
    EXPECT_EQ(chipLabels(*rig.tray), labels);
    EXPECT_EQ(board::glyphs::favoritesChipLabel(), juce::String::fromUTF8("\xE2\x98\x85 FAVORITES"));
    EXPECT_EQ(rig.tray->getChipLayout().size(), rig.tray->getChips().size());

    // Slots 1 and 3 keep the three fixed chips and drop the gear ones, although the library still
    // holds captures with gear types.
    rig.tray->openForSlot(1);
    EXPECT_EQ(chipKeys(*rig.tray), (Names { "all", "fav", "recent" }));
    rig.tray->openForSlot(3);
    EXPECT_EQ(chipKeys(*rig.tray), (Names { "all", "fav", "recent" }));
}

TEST(LibraryTrayChips, ChoosingChipsAndTheirFallback)
{
    TrayRig rig;
    rig.addCapture("amp.nam", "Pack", "amp");
    rig.addCapture("rig.nam", {}, "full_rig");
    rig.tray->openForSlot(0);

    clickChip(*rig.tray, "gear:full_rig");
    EXPECT_EQ(rig.tray->getChipKey(), "gear:full_rig");
    EXPECT_EQ(rig.rowNames(), (Names { "rig.nam" }));
    // A filtered list is flat: matching entries stand as rows of their own instead of being folded
    // under a pack.
    EXPECT_TRUE(rig.tray->getItems()[0].flat);

    // RECENT twice gives ALL; ALL twice stays ALL.
    clickChip(*rig.tray, "recent");
    EXPECT_EQ(rig.tray->getChipKey(), "recent");
    clickChip(*rig.tray, "recent");
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    clickChip(*rig.tray, "all");
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    clickChip(*rig.tray, "all");
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    // Unfiltered, the packed capture is folded into its "Pack" row, and a "|" item separates the
    // packs from the loose captures.
    EXPECT_EQ(rig.rowNames(), (Names { "Pack", "|", "rig.nam" }));

    // A chip whose gear type is gone falls back to ALL on the next rebuild.
    rig.tray->setChipKey("gear:zither");
    rig.tray->rebuildRows();
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    clickChip(*rig.tray, "gear:full_rig");
    // Removed directly from the library, so the tray still holds the old entry until
    // reloadEntries; rebuildRows then finds no full_rig left and drops the chosen chip.
    ASSERT_TRUE(rig.processor.library.remove("rig.nam"));
    rig.tray->reloadEntries();
    rig.tray->rebuildRows();
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    // With no loose captures left, the "|" item disappears too.
    EXPECT_EQ(rig.rowNames(), (Names { "Pack" }));
}

// The field filters at every keystroke (its change message arrives through the message loop);
// Escape clears a field with text and closes the tray from an empty one.
TEST(LibraryTrayChips, TypingFiltersAtOnceAndEscapeClearsThenCloses)
{
    TrayRig rig;
    rig.addCapture("alpha.nam", "Pack", "amp");
    rig.addCapture("alps.nam", "Pack", "amp");
    rig.addCapture("beta.nam", {}, "amp");
    rig.tray->setVisible(true);
    rig.tray->openForSlot(0);
    auto& field = rig.tray->getSearch();

    // The keys add up, so the searches are "a", "al", "alp", "alph" and "alphz". The match may lie
    // anywhere in the name: beta.nam passes for "a" and drops out at "al".
    const struct
    {
        const char* key;
        Names rows;
    } keystrokes[] = {
        { "a", { "alpha.nam", "alps.nam", "beta.nam" } },
        { "l", { "alpha.nam", "alps.nam" } },
        { "p", { "alpha.nam", "alps.nam" } },
        { "h", { "alpha.nam" } },
        { "z", {} },
    };
    for (const auto& k : keystrokes)
    {
        SCOPED_TRACE(k.key);
        field.insertTextAtCaret(k.key);
        // The tray learns of the new text from a posted message, so the rows are stale until the
        // loop has run.
        ASSERT_TRUE(quorvane_test::pumpUntil([&] { return rig.tray->getSearchText() == field.getText().toStdString(); }));
        EXPECT_EQ(rig.rowNames(), k.rows);
        // Searching also flattens the list, so alpha.nam shows as its own row although its pack
        // was never opened.
        for (const auto& item : rig.tray->getItems())
            EXPECT_TRUE(item.flat);
    }
    EXPECT_EQ(rig.tray->emptyListText(), "Nothing matches.");

    ASSERT_TRUE(field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return rig.tray->getSearchText().empty(); }));
    EXPECT_TRUE(field.getText().isEmpty());
    // Clearing the text brings back the grouped list, and the tray must still be open: the first
    // Escape may not do both jobs.
    EXPECT_EQ(rig.rowNames(), (Names { "Pack", "|", "beta.nam" }));
    EXPECT_TRUE(rig.tray->isVisible());

    ASSERT_TRUE(field.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return ! rig.tray->isVisible(); }));
    EXPECT_EQ(rig.closes, 1);
}

// Chips run from x = 12 and wrap 25 lower exactly when one would pass W - 12, measured by the
// tray's own chip width; the list starts 8 below the last row.
TEST(LibraryTrayChips, ChipsWrapAtTheRightMargin)
{
    TrayRig rig;
    // Seven gear types plus the three fixed chips give enough width to force a wrap even at the
    // widest size tried.
    for (const auto* type : { "amp", "amp_cab", "pedal", "amp_pedal", "full_rig", "preamp", "zither_box" })
        rig.addCapture(std::string(type) + ".nam", {}, type);
    rig.tray->openForSlot(0);

    for (const int width : { 340, 260, 200, 120 })
    {
        SCOPED_TRACE(width);
        rig.tray->setSize(width, 452);
        const auto& layout = rig.tray->getChipLayout();
        ASSERT_EQ(layout.size(), rig.tray->getChips().size());
        float x = 12.0f, y = 66.0f;
        int wraps = 0;
        for (size_t i = 0; i < layout.size(); ++i)
        {
            // Uses the tray's own measurement, so the expected positions hold with whatever font
            // the machine supplies.
            const float w = galdris_ui::LibraryTray::chipWidth(layout[i].label);
            // At width 200 the limit is 188: a chip 40 wide at x = 150 would end at 190 and so
            // moves to x = 12 on the next row, 66 + 25 = 91. The first chip never wraps, even if
            // it is too wide, as that would leave an empty row.
            if (i > 0 && x + w > static_cast<float>(width - 12))
            {
                x = 12.0f;
                y += 25.0f;
                ++wraps;
            }
            EXPECT_FLOAT_EQ(layout[i].bounds.getX(), x) << i;
            EXPECT_FLOAT_EQ(layout[i].bounds.getY(), y) << i;
            EXPECT_FLOAT_EQ(layout[i].bounds.getWidth(), w);
            EXPECT_FLOAT_EQ(layout[i].bounds.getHeight(), 20.0f);
            x += w + 6.0f;
        }
        // Guards against the loop passing without having tested a wrap.
        EXPECT_GT(wraps, 0);
        // The chip height of 20 and a gap of 8 follow the last row's top, so two rows put the list
        // at 91 + 20 + 8 = 119.
        EXPECT_EQ(rig.tray->getList().getY(), juce::roundToInt(y) + 20 + 8);
    }
}

TEST(LibraryTrayChips, TheEmptyListSentences)
{
    TrayRig rig;
    rig.tray->openForSlot(0);
    EXPECT_TRUE(rig.tray->getItems().empty());
    EXPECT_TRUE(rig.tray->getChipLayout().empty()) << "no chips over an empty library";
    EXPECT_EQ(rig.tray->emptyListText(), "No captures yet. IMPORT .nam or .aidax files, or a .zip of them.");
    rig.tray->openForSlot(1);
    EXPECT_EQ(rig.tray->emptyListText(), "No cabinets yet. IMPORT .wav impulse responses, or a .zip of them.");

    // This capture is neither a favorite nor ever loaded, so FAVORITES and RECENT are empty while
    // the library is not.
    rig.addCapture("amp.nam", {});
    rig.tray->openForSlot(0);
    // Any search text takes precedence over the chip's own sentence: "fav" with "amp" says that
    // nothing matches, even though amp.nam exists.
    const struct
    {
        const char* chip;
        const char* search;
        const char* text;
    } cases[] = {
        { "fav", "", "No favorites yet. Click a star to add one." },
        { "recent", "", "Nothing loaded from the library yet." },
        { "fav", "amp", "Nothing matches." },
        { "all", "zzz", "Nothing matches." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.chip) + " " + c.search);
        // Both values are set for every case, so nothing carries over from the one before, and a
        // single rebuild applies them together.
        rig.tray->setChipKey(c.chip);
        rig.tray->setSearchText(c.search);
        rig.tray->rebuildRows();
        EXPECT_TRUE(rig.tray->getItems().empty());
        EXPECT_EQ(rig.tray->emptyListText(), c.text);
    }
}
} // namespace
