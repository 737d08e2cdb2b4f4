/*
 * Checks the static helpers of ToneLists, which need no session or server: which chips a view has,
 * how wide they are, how they wrap, which one a point hits, and the texts around the list. View 1
 * is the user's own lists and view 2 is browsing; the flag beside it is true for a capture slot
 * and false for a cabinet slot. layoutChips both fills the chip vector and shortens the area
 * passed in, so the remaining area is checked along with the chip positions.
 */
#include "board_ui/look/Fonts.h"
#include "galdris_ui/t3k/ToneLists.h"
#include "galdris_ui/t3k/ToneListStrings.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::ToneLists;

// Reduces chips to their keys, in order, so one comparison covers both the choice and the
// sequence.
std::vector<std::string> keys(const std::vector<ToneLists::Chip>& chips)
{
    std::vector<std::string> out;
    for (const auto& chip : chips)
        out.push_back(chip.key);
    return out;
}

TEST(ToneListsChips, EachViewHasItsChips)
{
    const auto mine = ToneLists::chipsFor(1, true);
    EXPECT_EQ(keys(mine), std::vector<std::string>({ "down", "fav", "created" }));
    EXPECT_EQ(mine[0].label, "DOWNLOADED");
    EXPECT_EQ(mine[1].label, juce::String::fromUTF8("\xE2\x98\x85 FAVORITES"));
    EXPECT_EQ(mine[2].label, "CREATED");
    // The slot kind changes nothing in view 1, whereas in view 2 a cabinet slot loses its chips.
    EXPECT_EQ(keys(ToneLists::chipsFor(1, false)), keys(mine));
    const auto browse = ToneLists::chipsFor(2, true);
    EXPECT_EQ(keys(browse), std::vector<std::string>({ "all", "amp", "amp-cab", "pedal" }));
    EXPECT_EQ(browse[2].label, "AMP + CAB");
    EXPECT_TRUE(ToneLists::chipsFor(2, false).empty());
    for (const int view : { 0, 3, 4 })
        EXPECT_TRUE(ToneLists::chipsFor(view, true).empty()) << view;
}

TEST(ToneListsChips, AChipIsItsTextAndTrackingAndPaddingWide)
{
    const auto font = board::fonts::faceSans(8.0f, juce::Font::bold);
    // The width is the text plus 1.4 tracking per character plus 18 padding. For "ALL" that is the
    // text width + 4.2 + 18.
    for (const auto& label : { juce::String("ALL"), juce::String("AMP + CAB"), juce::String::fromUTF8("\xE2\x98\x85 FAVORITES") })
        EXPECT_FLOAT_EQ(ToneLists::chipWidth(label), font.getStringWidthFloat(label) + 1.4f * (float) label.length() + 18.0f)
            << label;
    // The star is one code point (three bytes).
    const auto star = juce::String::fromUTF8("\xE2\x98\x85");
    // One character gives 1.4 + 18 = 19.4. Counting the three bytes instead would give 4.2 + 18 =
    // 22.2.
    EXPECT_NEAR(ToneLists::chipWidth(star) - font.getStringWidthFloat(star), 19.4f, 1e-4f);
}

TEST(ToneListsChips, ChipsRunInLinesAndTakeTheirRowsOffTheArea)
{
    std::vector<ToneLists::Chip> chips;
    juce::Rectangle<int> wide(0, 40, 400, 300);
    // The area is changed in place: its top moves from 40 to 40 + 20 + 8 = 68 and its height drops
    // from 300 to 272.
    ToneLists::layoutChips(chips, 2, true, wide);
    ASSERT_EQ(chips.size(), 4u);
    // Lines start 12 pixels inside the area's left edge.
    EXPECT_FLOAT_EQ(chips[0].bounds.getX(), 12.0f);
    EXPECT_FLOAT_EQ(chips[0].bounds.getY(), 40.0f);
    for (size_t i = 1; i < chips.size(); ++i)
    {
        EXPECT_FLOAT_EQ(chips[i].bounds.getX(), chips[i - 1].bounds.getRight() + 6.0f);
        EXPECT_FLOAT_EQ(chips[i].bounds.getY(), 40.0f);
        EXPECT_FLOAT_EQ(chips[i].bounds.getHeight(), 20.0f);
    }
    EXPECT_EQ(wide, juce::Rectangle<int>(0, 68, 400, 272)) << "one line: 20 + 8";

    // A narrow area wraps: a chip that would end past right - 12 starts the next line, 25 lower.
    juce::Rectangle<int> narrow(10, 0, 150, 300);
    // The same vector goes in again, still holding the wide layout, so old chips must be replaced
    // and not added to.
    ToneLists::layoutChips(chips, 2, true, narrow);
    float lastY = 0.0f;
    int lines = 1;
    for (size_t i = 0; i < chips.size(); ++i)
    {
        // 22 is the left edge 10 plus the inset 12, so a larger x means the chip is not the first
        // of its line. The limit is the right edge 160 minus 12, which is 148.
        if (chips[i].bounds.getX() > 22.0f)
        {
            EXPECT_LE(chips[i].bounds.getRight(), 148.0f) << "only a line's first chip may run past the limit";
        }
        // A greater y than the previous chip's marks a new line, which has to start at the left
        // inset again.
        if (i > 0 && chips[i].bounds.getY() > chips[i - 1].bounds.getY())
        {
            EXPECT_FLOAT_EQ(chips[i].bounds.getY(), chips[i - 1].bounds.getY() + 25.0f);
            EXPECT_FLOAT_EQ(chips[i].bounds.getX(), 22.0f);
            ++lines;
        }
        lastY = chips[i].bounds.getY();
    }
    EXPECT_GE(lines, 2);
    // Only the last line counts: with two lines its top is 25, so the list would start at 25 + 20
    // + 8 = 53.
    EXPECT_EQ(narrow.getY(), juce::roundToInt(lastY + 20.0f) + 8);

    // The chips never take more than the area has; a cabinet slot's browse view has none.
    juce::Rectangle<int> shallow(0, 0, 120, 30);
    // A single line would take 28 of the 30 pixels and leave 2. These chips need more than that,
    // and the height stops at 0 instead of turning negative.
    ToneLists::layoutChips(chips, 1, true, shallow);
    EXPECT_EQ(shallow.getHeight(), 0);
    juce::Rectangle<int> cabinets(0, 40, 400, 300);
    ToneLists::layoutChips(chips, 2, false, cabinets);
    EXPECT_TRUE(chips.empty());
    EXPECT_EQ(cabinets, juce::Rectangle<int>(0, 40, 400, 300));
}

TEST(ToneListsChips, TheFirstChipHoldingThePointWins)
{
    // The chips overlap from x 40 to 50. The point at 45 lies in both and goes to the earlier one,
    // 60 lies in "b" only, and y 25 is below both.
    std::vector<ToneLists::Chip> chips { { "a", "A", { 0, 0, 50, 20 } }, { "b", "B", { 40, 0, 50, 20 } } };
    ASSERT_NE(ToneLists::chipAt(chips, { 45.0f, 10.0f }), nullptr);
    EXPECT_EQ(ToneLists::chipAt(chips, { 45.0f, 10.0f })->key, "a");
    EXPECT_EQ(ToneLists::chipAt(chips, { 60.0f, 10.0f })->key, "b");
    EXPECT_EQ(ToneLists::chipAt(chips, { 60.0f, 25.0f }), nullptr);
}

TEST(ToneListsTexts, EmptyListTextsAndHeading)
{
    struct Case
    {
        int view;
        bool loading;
        std::string key;
        bool captures;
        const char* expected;
    };
    // Loading outranks everything else. After that, view 1 goes by the key, with an unknown key
    // read as the downloaded list, and the slot kind picks "captures" or "cabinets". View 2 gives
    // one text whatever the key or slot.
    const Case cases[] {
        { 1, true, "fav", true, "Loading..." },
        { 2, true, "all", true, "Loading..." },
        { 1, false, "fav", true, "No favorites on TONE3000 yet." },
        { 1, false, "created", false, "Nothing created on TONE3000 yet." },
        { 1, false, "down", true, "No captures downloaded yet. BROWSE TONE3000 to find some." },
        { 1, false, "other", false, "No cabinets downloaded yet. BROWSE TONE3000 to find some." },
        { 2, false, "fav", true, "Nothing matches." },
        { 2, false, "all", false, "Nothing matches." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToneLists::emptyListText(c.view, c.loading, c.key, c.captures), juce::String(c.expected))
            << c.view << " " << c.key;

    // The heading goes by the trimmed search text, so blanks and tabs alone still count as no
    // search.
    EXPECT_EQ(ToneLists::heading({}), "TRENDING");
    EXPECT_EQ(ToneLists::heading(" \t "), "TRENDING");
    EXPECT_EQ(ToneLists::heading(" fuzz "), "RESULTS");
    EXPECT_EQ(ToneLists::failureNote("listTones failed: 500"), "TONE3000 did not answer (listTones failed: 500).");
}
} // namespace
