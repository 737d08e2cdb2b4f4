/*
 * Checks the acknowledgements text and the sheet that shows it. The first test splits the embedded
 * text into sections at its rule lines and compares their names with the component list; the
 * others open the sheet, from the editor or alone, and check its layout, its ways of closing and
 * its body without the resource. The body does not exist until the sheet is first shown and is
 * then kept, so tests that read it show the sheet first.
 */
#include "board_ui/look/BoardStrings.h"
#include "board_ui/look/Resources.h"
#include "board_ui/sheets/Acknowledgements.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// A rule is matched as a whole line, so the text must use exactly 78 equals signs.
const juce::String kRule = juce::String::repeatedString("=", 78);

// Gives the text decoded as UTF-8, or an empty string when the resource is missing, so callers
// need no null check of their own.
juce::String noticesText()
{
    int size = 0;
    const char* data = board::resourceByFileName("ACKNOWLEDGEMENTS.txt", size);
    return data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
}

juce::KeyPress escape(juce::ModifierKeys modifiers = {}) { return juce::KeyPress(juce::KeyPress::escapeKey, modifiers, 0); }
} // namespace

TEST(AcknowledgementsText, OpensWithTheSentenceAndHoldsOneSectionPerComponentInOrder)
{
    int size = 0;
    const char* data = board::resourceByFileName("ACKNOWLEDGEMENTS.txt", size);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(data, size));

    juce::StringArray lines;
    lines.addLines(noticesText());
    ASSERT_GT(lines.size(), 2);
    EXPECT_EQ(lines[0], "Tovrel's Quorvane pedalboard and its Galdris amp-capture pedal use the open-source software listed below.");
    EXPECT_EQ(noticesText().trimEnd().fromLastOccurrenceOf("\n", false, false), kRule) << "the text ends with a rule";

    // Sections: a rule, the component's name, then its notices up to the next rule.
    juce::StringArray names;
    juce::Array<bool> versioned;
    // A rule opens a section only when a name follows it, so the closing rule adds none. The bound
    // i + 1 keeps the name lookup inside the list.
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == kRule && lines[i + 1].isNotEmpty())
        {
            names.add(lines[i + 1]);
            bool version = false;
            // The search for a version line stops at the next rule, so a section cannot pass on
            // the strength of the one after it.
            for (int j = i + 1; j < lines.size() && lines[j] != kRule; ++j)
                version = version || lines[j].startsWith("Version: ");
            versioned.add(version);
        }
    const auto expected = juce::StringArray::fromTokens(QUORVANE_NOTICE_COMPONENTS, "|", "");
    ASSERT_EQ(names, expected) << "the sections follow QUORVANE_NOTICE_COMPONENTS";
    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(versioned[i]) << names[i] << " has no version line";
}

TEST(Acknowledgements, SheetGeometryAndItsBodyMadeOnFirstShow)
{
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    auto& sheet = editor.getAcknowledgements();
    ASSERT_EQ(editor.getWidth(), 1280);
    editor.setVisible(true); // for hit testing; no desktop window
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.getLines(), nullptr);

    // The opener: an engraved link after the pill in the child order.
    auto& link = editor.getNoticesLink();
    EXPECT_EQ(link.getName(), "notices");
    EXPECT_EQ(link.getBounds(), editor.toEditor({ 150, 652, 150, 22 }));
    EXPECT_EQ(editor.getIndexOfChildComponent(&link), editor.getIndexOfChildComponent(&editor.getHousePill()) + 1);
    EXPECT_EQ(editor.getComponentAt(link.getBounds().getCentre()), &link);
    link.onClick();

    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.getBounds(), editor.getLocalBounds());
    EXPECT_GT(editor.getIndexOfChildComponent(&sheet), editor.getIndexOfChildComponent(editor.getFader())) << "in front of the board";
    EXPECT_GT(editor.getIndexOfChildComponent(&sheet), editor.getIndexOfChildComponent(&editor.getMicNotice()));
    // The card is centred: (1280 - 960) / 2 = 160 and (800 - 640) / 2 = 80. Done sits 8 px in from
    // its top and right edges: 80 + 8 = 88 and 1120 - 8 - 64 = 1048.
    EXPECT_EQ(board::Acknowledgements::cardBounds(1280, 800), juce::Rectangle<int>(160, 80, 960, 640));
    EXPECT_EQ(sheet.getDoneButton().getBounds(), juce::Rectangle<int>(1048, 88, 64, 28));
    EXPECT_EQ(sheet.getDoneButton().getButtonText(), "Done");
    EXPECT_EQ(sheet.getViewport().getBounds(), juce::Rectangle<int>(178, 124, 924, 580));
    EXPECT_FALSE(sheet.getViewport().isHorizontalScrollBarShown());
    EXPECT_EQ(sheet.getViewport().getScrollBarThickness(), 8);

    auto* body = sheet.getLines();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(sheet.getViewport().getViewedComponent(), body);
    EXPECT_EQ(body->getWidth(), sheet.getViewport().getMaximumVisibleWidth());
    EXPECT_GT(body->getWrappedLines().size(), 1000);
    EXPECT_EQ(body->getWrappedLines()[0],
              "Tovrel's Quorvane pedalboard and its Galdris amp-capture pedal use the open-source software listed below.");

    // A second show reuses the body; a resize re-lays it at the new width.
    sheet.setVisible(false);
    editor.showAcknowledgements();
    EXPECT_EQ(sheet.getLines(), body);
    editor.setSize(880, 550);
    EXPECT_EQ(sheet.getBounds(), editor.getLocalBounds());
    // The insets around the text do not shrink with the window: a card of 660 x 440 at (110, 55),
    // in the same proportions as before, gives 110 + 18 = 128 and 55 + 44 = 99.
    EXPECT_EQ(sheet.getViewport().getBounds(), juce::Rectangle<int>(128, 99, 624, 380));
    EXPECT_EQ(body->getWidth(), sheet.getViewport().getMaximumVisibleWidth());

    // The points sampled below are meant for 1280 x 800: x = 80 lies in the margin, and x = 170
    // lies between the card's edge at 160 and the text at 178, clear of letters.
    editor.setSize(1280, 800);
    const auto image = render(editor, "quorvane-acknowledgements");
    EXPECT_TRUE(near(meanAround(image, { 80, 400 }), { 0, 0, 0 }, 40.0)) << "the board is darkened";
    EXPECT_TRUE(near(meanAround(image, { 170, 400 }, 1), rgbOf(0xFF1A1714), 3.0)) << "the card";
}

TEST(Acknowledgements, DoneEscapeTheMarginAndTheHeaderCloseItTheViewportDoesNot)
{
    auto rig = makeEditor();
    auto& editor = *rig.editor;
    auto& sheet = editor.getAcknowledgements();

    const struct
    {
        const char* label;
        std::function<void()> act;
        bool closes;
    } cases[] = {
        { "Done", [&] { sheet.getDoneButton().onClick(); }, true },
        { "Escape", [&] { EXPECT_TRUE(sheet.keyPressed(escape())); }, true },
        { "Shift+Escape", [&] { EXPECT_FALSE(sheet.keyPressed(escape(juce::ModifierKeys::shiftModifier))); }, false },
        { "another key", [&] { EXPECT_FALSE(sheet.keyPressed(juce::KeyPress('a'))); }, false },
        { "the margin", [&] { Mouse(sheet).release({ 60, 400 }); }, true },
        { "the header", [&] { Mouse(sheet).release({ 500, 100 }); }, true },
        { "the viewport", [&] {
             // The deepest component at the point takes the click, so the release is given in that
             // component's own coordinates.
             auto* target = sheet.getComponentAt(juce::Point<int>(600, 400));
             ASSERT_NE(target, &sheet) << "clicks in the text go to the viewport";
             Mouse(*target).release(target->getLocalPoint(&sheet, juce::Point<float>(600, 400)));
         }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case starts from an open sheet, whether or not the one before closed it.
        editor.showAcknowledgements();
        ASSERT_TRUE(sheet.isVisible());
        c.act();
        EXPECT_EQ(sheet.isVisible(), ! c.closes);
    }
}

TEST(Acknowledgements, AMissingResourceShowsAnEmptyBody)
{
    // The body is made by setVisible, so the resource must be hidden by then. It is brought back
    // before the first ASSERT, which on failure would otherwise leave it hidden for later tests.
    board::setResourcesHiddenForTesting(true);
    board::Acknowledgements sheet;
    sheet.setSize(1280, 800);
    sheet.setVisible(true);
    board::setResourcesHiddenForTesting(false);
    ASSERT_NE(sheet.getLines(), nullptr);
    // With no lines, just the 12 px of padding remain.
    EXPECT_EQ(sheet.getLines()->getHeight(), 12);
}
