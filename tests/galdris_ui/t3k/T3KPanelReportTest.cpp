// The two report lines read back field by field: what they say while a preview plays on the
// tone page, how the list line follows the list's own scroll position, and that a name from
// outside cannot break a line in two.
#include "galdris/t3k/Downloads.h"
#include "tests/galdris_ui/t3k/T3KPanelHooksSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
using namespace galdris_ui_test;

// Field indexes, in the order of the formats.
enum TapField { label, previewCount, previewNames, library, tray, view, scrollY, slotPlays, previewSuffix, add,
                allCaption, allState, listBottom, noteTop };
// The enumerators are unscoped, so each converts by itself to an index into the parsed fields:
// label is 0 and noteTop 13 in the tap line, listLabel is 0 and picture 9 in the list line. A
// field added to or moved in a format has to move here too, or every later name reads its
// neighbour.
enum ListField { listLabel, rows, row, viewHeight, content, wholeRows, fadeBottom, fadeTop, fadeSize, picture };

// std::stoi throws on an empty or non-numeric field, which GoogleTest turns into a failure of the
// running test.
int number(const std::string& field) { return std::stoi(field); }

// Searches the whole tree below the folder. The error_code overloads keep a missing folder from
// throwing: the iterator is then the end iterator and the result is empty.
std::vector<std::string> filesNamed(const std::filesystem::path& folder, const std::string& name)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error); ! error && it != std::filesystem::recursive_directory_iterator();
         it.increment(error))
        if (it->path().filename() == name)
            found.push_back(it->path().string());
    return found;
}

TEST(T3KPanelReport, WhileAPreviewPlaysTheLinesNameItsFileTheSlotAndTheList)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "details:42" }, { "TOVREL_GALDRIS_T3K_PREVIEW", "1" },
                   { "TOVREL_GALDRIS_T3K_MODEL", "12" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    rig.addCapture("Zeta.nam", "Pack Z");
    rig.addCapture("Alpha.nam", {});
    rig.start();
    ASSERT_TRUE(rig.waitUntilTapsEnd());
    const auto text = rig.finish();
    const auto lines = linesOf(text);
    // Two reports of two lines each: "start" and "tapped 12 playing". The preview value "1" ends
    // without an ADD, which would print two more reports.
    ASSERT_EQ(lines.size(), 4u) << text;
    for (const auto& line : lines)
        EXPECT_FALSE(reportFields(line).empty()) << "not in its format: " << line;

    const auto report = reportAt(text, "tapped 12 playing");
    const auto& tap = report.tap;
    // The picture the preview store keeps beside the model is no preview file, nor its lock.
    const auto previews = rig.processor.previews.folder();
    EXPECT_EQ(filesNamed(previews, "tone.jpg").size(), 1u) << "the fixture's tone has a picture";
    EXPECT_EQ(filesNamed(previews, ".lock").size(), 1u);
    EXPECT_EQ(tap[previewCount], "1");
    const auto fetched = galdris::t3k::downloadFileName("Glass Clean Low", "https://files.fixture.invalid/m/12.nam");
    EXPECT_EQ(tap[previewNames], (" " + fetched).toStdString());
    // The expected text is built from the library's own entries, so the test fixes the format, a
    // space and brackets around each name, without assuming how Zeta and Alpha are sorted.
    juce::String entries;
    for (const auto& entry : rig.processor.library.entries())
        entries << " [" << juce::String::fromUTF8(entry.fileName.c_str()) << "]";
    // Still the two captures added above: a preview that plays has not become a library entry.
    EXPECT_EQ(rig.processor.library.entries().size(), 2u);
    EXPECT_EQ(tap[library], entries.toStdString());
    EXPECT_EQ(tap[tray], "OPEN");
    EXPECT_EQ(tap[view], "details");
    EXPECT_EQ(tap[slotPlays], "");
    EXPECT_EQ(tap[previewSuffix], " (preview)");
    EXPECT_EQ(tap[add], "enabled");
    // The parsed fields say nothing of the words between them, so the raw line is searched for the
    // literal text as well.
    const auto raw = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("Z34TAP tapped 12 playing |", 0) == 0; });
    ASSERT_NE(raw, lines.end());
    for (const char* part : { "| tray OPEN view details scrollY ", "| slot plays [] (preview) | ", "| ADD enabled, ALL [" })
        EXPECT_NE(raw->find(part), std::string::npos) << part << " in " << *raw;
    // Neither of the tone's two models is in the library, so both are still to be added.
    EXPECT_EQ(tap[allCaption], "ADD ALL 2");
    EXPECT_EQ(tap[allState], "enabled");

    auto& panel = rig.panel();
    auto& list = panel.listBox();
    // The panel is still alive after finish, so the printed numbers can be compared with the live
    // list instead of fixed pixels.
    EXPECT_EQ(number(tap[scrollY]), list.getViewport()->getViewPositionY());
    EXPECT_EQ(number(tap[listBottom]), list.getBottom());
    EXPECT_EQ(number(tap[noteTop]), panel.layoutRecord().noteLine.getY());
    EXPECT_GT(number(tap[listBottom]), 0) << "laid out in the tray";

    const auto& line = report.list;
    EXPECT_EQ(number(line[rows]), 2);
    EXPECT_EQ(number(line[row]), list.getRowHeight());
    EXPECT_EQ(number(line[viewHeight]), list.getViewport()->getViewHeight());
    EXPECT_EQ(number(line[picture]), (int) panel.layoutRecord().picture.getHeight());
    EXPECT_GT(number(line[picture]), 0);
    EXPECT_EQ(line[fadeSize], "10");

    // Kept, the preview's files are gone and the slot plays the library's file.
    EXPECT_EQ(reportAt(text, "start").tap[previewCount], "0");
}

// Views 1 and 2 list the fixture's tones, 58 pixels a row: more than the list shows at once.
TEST(T3KPanelReport, TheListLineFollowsTheListsScrollPosition)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "browse" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    rig.start();
    auto& panel = rig.panel();
    auto& viewport = *panel.listBox().getViewport();
    ASSERT_GT(panel.getNumRows(), 3);
    const int contentHeight = viewport.getViewedComponent()->getHeight();
    ASSERT_GT(contentHeight, viewport.getViewHeight());
    // The largest scroll offset. At this position the end of the content meets the lower edge of
    // the view, so the bottom fade has nothing left to announce.
    const int bottom = contentHeight - viewport.getViewHeight();

    // A fade is on while content is hidden at its edge. One pixel of scrolling is enough for the
    // top one, and between the two ends both are on.
    const struct
    {
        int y;
        const char* fadeBottomText;
        const char* fadeTopText;
    } cases[] = { { 0, "ON", "off" }, { 1, "ON", "ON" }, { 30, "ON", "ON" }, { bottom, "off", "ON" } };
    // The position is set before the report is printed, and the offset goes into the label so that
    // each report can be found again below.
    for (const auto& c : cases)
        viewport.setViewPosition(0, c.y), panel.reportLayout("at " + juce::String(c.y));
    const auto text = rig.finish();

    const int rowHeight = panel.listBox().getRowHeight();
    const int shown = viewport.getViewHeight();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        const auto report = reportAt(text, "at " + std::to_string(c.y));
        EXPECT_EQ(number(report.tap[scrollY]), c.y);
        EXPECT_EQ(report.tap[view], "browse");
        const auto& line = report.list;
        EXPECT_EQ(number(line[rows]), panel.getNumRows());
        EXPECT_EQ(number(line[row]), rowHeight);
        EXPECT_EQ(number(line[viewHeight]), shown);
        EXPECT_EQ(number(line[content]), contentHeight);
        // Counts the rows lying entirely inside the view, independently of the panel's own sum.
        // With rows of 58 and a view of, say, 300 pixels, offset 0 shows rows 0 to 4 whole, which
        // makes 5. At offset 30 row 0 is cut at the top and row 5 would end at 348, past 330, so
        // rows 1 to 4 remain.
        int whole = 0;
        for (int i = 0; i < panel.getNumRows(); ++i)
            whole += i * rowHeight >= c.y && (i + 1) * rowHeight <= c.y + shown ? 1 : 0;
        EXPECT_EQ(number(line[wholeRows]), whole);
        EXPECT_EQ(line[fadeBottom], c.fadeBottomText);
        EXPECT_EQ(line[fadeTop], c.fadeTopText);
        EXPECT_EQ(number(line[picture]), 0) << "no tone page";
    }
}

TEST(T3KPanelReport, ANameWithALineBreakStaysOnItsLine)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_VIEW", "mine" }, { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    // Printed as it is, this name would start a second line with the tap line's own prefix.
    rig.addCapture("two\nZ34TAP forged.nam", {});
    ASSERT_EQ(rig.processor.library.entries().size(), 1u);
    rig.start();
    rig.panel().reportLayout("names");
    const auto text = rig.finish();
    const auto lines = linesOf(text);
    // One report of two lines. A break let through would make it three, and in the field the break
    // has become a question mark.
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(reportAt(text, "names").tap[library], " [two?Z34TAP forged.nam]");
}

TEST(T3KPanelReport, APanelOutsideAnOpenTrayIsClosedAndTheSplashReadsOther)
{
    HooksRig rig({ { "TOVREL_GALDRIS_T3K_REPORT", "1" } });
    StdoutCapture capture;
    {
        // This panel is built by hand, outside the rig's tray, and is itself visible throughout.
        // The reports differ only in the parent: none, a hidden one, a visible one. No component
        // here is put on the desktop, so OPEN has to follow from the parent and the visible flags,
        // not from a window on screen.
        T3KPanel panel(rig.processor, kBrass);
        panel.setBounds(0, 0, 340, 420);
        panel.setVisible(true);
        panel.show(T3KPanel::splash);
        panel.reportLayout("alone");

        juce::Component parent; // hidden
        parent.addChildComponent(panel);
        panel.reportLayout("hidden parent");
        parent.setVisible(true);
        panel.reportLayout("open");
        // The parent is declared after the panel and so is destroyed first; the panel is taken out
        // before that.
        parent.removeChildComponent(&panel);
    }
    const auto text = capture.finish();
    EXPECT_EQ(reportAt(text, "alone").tap[tray], "CLOSED");
    EXPECT_EQ(reportAt(text, "alone").tap[view], "other");
    EXPECT_EQ(reportAt(text, "alone").list[rows], "0");
    EXPECT_EQ(reportAt(text, "hidden parent").tap[tray], "CLOSED");
    EXPECT_EQ(reportAt(text, "open").tap[tray], "OPEN");
}
} // namespace
