/*
 * Checks how the tray puts files into a slot: by click, double click, assistive press and through
 * the TONE3000 panel's callbacks. The results are read from the processor's slots, from the
 * library's index with its load times, and from the rig's counts of changes and closes. A single
 * click loads and leaves the tray open, a double click loads once and closes, and a failed load
 * leaves the slot and the tray as they were. The later tests cover Clear and the switch between
 * the two sources.
 */
#include "galdris/SlotNotice.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui_test::TrayRig;

// Returns 0 both for a file the index does not know and for one that has no load time, so 0 reads
// as never loaded. The contains checks must come first, as the index is const and a lookup cannot
// add a missing key.
std::int64_t lastLoadedAt(const galdris::Library& library, const std::string& fileName)
{
    const auto index = library.readIndex();
    if (! index.contains(fileName) || ! index[fileName].contains("lastLoadedAt"))
        return 0;
    return index[fileName]["lastLoadedAt"].get<std::int64_t>();
}

TEST(LibraryTrayLoading, AClickPlaysTheRowAndKeepsTheTrayOpen)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->openForSlot(0);
    ASSERT_EQ(lastLoadedAt(rig.processor.library, "s1.nam"), 0);

    galdris_ui_test::clickRow(rig.row("s1.nam"));
    EXPECT_EQ(rig.slotFile(0), "s1.nam");
    EXPECT_GT(lastLoadedAt(rig.processor.library, "s1.nam"), 0);
    EXPECT_EQ(rig.changes, 1);
    EXPECT_TRUE(rig.tray->isVisible());
    EXPECT_EQ(rig.closes, 0);
    EXPECT_TRUE(rig.tray->getStatus().isEmpty());
    EXPECT_TRUE(rig.row("s1.nam").getItem().playing);
    EXPECT_FALSE(rig.row("s2.nam").getItem().playing);
    EXPECT_TRUE(rig.tray->getClearButton().isVisible()) << "something plays now";

    // An assistive press loads too, and does not close.
    const auto handler = rig.row("s2.nam").createAccessibilityHandler();
    // The rows have been through a load since the click, so the handler is made from a freshly
    // fetched row.
    ASSERT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(rig.slotFile(0), "s2.nam");
    EXPECT_EQ(rig.changes, 2);
    EXPECT_TRUE(rig.tray->isVisible());

    // Cabinets load into the cabinet slot.
    rig.tray->openForSlot(1);
    galdris_ui_test::clickRow(rig.row("c2.wav"));
    EXPECT_EQ(rig.slotFile(1), "c2.wav");
    // Loading a cabinet must leave the capture in slot 0 alone.
    EXPECT_EQ(rig.slotFile(0), "s2.nam");
}

// JUCE 7 delivers a double click as up (1), up (2), double click: only the first up loads.
TEST(LibraryTrayLoading, ADoubleClickLoadsOnceAndCloses)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->openForSlot(0);

    // The cost of one load on the change counter is measured, not written down, so the double
    // click can be compared with it however many steps a load takes.
    const int beforeClick = rig.processor.changeCounter.load();
    galdris_ui_test::clickRow(rig.row("s1.nam"));
    const int oneClick = rig.processor.changeCounter.load() - beforeClick;
    ASSERT_GT(oneClick, 0);

    const int beforeDouble = rig.processor.changeCounter.load();
    const int changesBefore = rig.changes;
    // A function is passed and not a row, so the helper can fetch the row again between events;
    // the first release loads, and that can rebuild the rows.
    galdris_ui_test::doubleClickRow([&rig]() -> juce::Component& { return rig.row("s2.nam"); });
    EXPECT_EQ(rig.processor.changeCounter.load() - beforeDouble, oneClick);
    EXPECT_EQ(rig.changes - changesBefore, 1);
    EXPECT_EQ(rig.slotFile(0), "s2.nam");
    EXPECT_FALSE(rig.tray->isVisible());
    EXPECT_EQ(rig.closes, 1);

    // On the row that plays, the double-click event itself only closes.
    rig.tray->openForSlot(0);
    const int beforeEvent = rig.processor.changeCounter.load();
    auto& playing = rig.row("s2.nam");
    // The event is sent alone, without the releases before it, so a load seen here could only come
    // from the double-click handler.
    playing.mouseDoubleClick(galdris_ui_test::clickEvent(playing, galdris_ui_test::rowMiddle(playing), 2));
    EXPECT_EQ(rig.processor.changeCounter.load(), beforeEvent);
    EXPECT_FALSE(rig.tray->isVisible());
    EXPECT_EQ(rig.closes, 2);
}

// A WAV cabinet whose hand-made sidecar calls it a capture is listed with the captures; loading
// it fails with the pedal's own sentence, the tray stays open and the slot keeps what it played.
TEST(LibraryTrayLoading, AFailedLoadShowsThePedalsSentenceAndKeepsTheSlot)
{
    TrayRig rig;
    rig.addCapture("s1.nam", {});
    rig.addCabinet("odd.wav");
    auto entries = rig.processor.library.entries();
    ASSERT_EQ(entries.size(), 2u);
    // The order of the two entries is not assumed, so the cabinet is picked by name.
    auto odd = entries[0].fileName == "odd.wav" ? entries[0] : entries[1];
    // Only the metadata changes and the file still holds a cabinet. The list goes by this format,
    // while the load goes by what is in the file.
    odd.format = "NAM";
    ASSERT_TRUE(rig.processor.library.writeMeta(odd));
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "s1.nam"));

    rig.tray->openForSlot(0);
    ASSERT_GE(rig.rowOf("odd.wav"), 0) << "listed as a capture";
    galdris_ui_test::clickRow(rig.row("odd.wav"));
    EXPECT_EQ(rig.tray->getStatus(), "That is a cabinet, not an amp capture. Load it on the CABINET plate.");
    EXPECT_TRUE(rig.tray->isVisible());
    EXPECT_EQ(rig.slotFile(0), "s1.nam");
    // The direct loadFromLibrary call above does not count, so the 1 is the failed click.
    EXPECT_EQ(rig.changes, 1) << "onChange follows a failed load too";
    // A failed load must leave no load time, or the file would look as if it had been played.
    EXPECT_EQ(lastLoadedAt(rig.processor.library, "odd.wav"), 0);

    // A double click on it fails the same way and does not close.
    galdris_ui_test::doubleClickRow([&rig]() -> juce::Component& { return rig.row("odd.wav"); });
    EXPECT_TRUE(rig.tray->isVisible());
    EXPECT_FALSE(rig.tray->getStatus().isEmpty());

    // The next good load clears the status.
    galdris_ui_test::clickRow(rig.row("s1.nam"));
    EXPECT_TRUE(rig.tray->getStatus().isEmpty());
}

TEST(LibraryTrayLoading, ClearShowsOnlyWhileTheSlotPlaysAndEmptiesIt)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->setVisible(true);
    rig.tray->openForSlot(1);
    EXPECT_FALSE(rig.tray->getClearButton().isVisible());
    EXPECT_TRUE(rig.tray->getImportButton().isVisible());
    EXPECT_TRUE(rig.tray->getDoneButton().isVisible());

    galdris_ui_test::clickRow(rig.row("c1.wav"));
    ASSERT_TRUE(rig.tray->getClearButton().isVisible());
    const int changes = rig.changes;
    galdris_ui_test::pressCentre(rig.tray->getClearButton());
    EXPECT_TRUE(rig.slotFile(1).isEmpty());
    EXPECT_FALSE(rig.processor.captureInfo().cabLoaded);
    // Clearing reports one change, as a load does, and also closes the tray.
    EXPECT_EQ(rig.changes, changes + 1);
    EXPECT_FALSE(rig.tray->isVisible());

    rig.tray->openForSlot(1);
    EXPECT_FALSE(rig.tray->getClearButton().isVisible());
    galdris_ui_test::pressCentre(rig.tray->getDoneButton());
    EXPECT_FALSE(rig.tray->isVisible());
}

TEST(LibraryTrayLoading, TheTone3000SourceHidesTheLibraryAndIsRememberedForEverySlot)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "s1.nam"));
    rig.tray->openForSlot(0);
    ASSERT_TRUE(rig.tray->getClearButton().isVisible());
    EXPECT_EQ(rig.tray->getPanel(), nullptr) << "made on first use";

    // A click on the toggle's right half.
    const auto toggle = rig.tray->getSourceToggle();
    galdris_ui_test::press(*rig.tray, { toggle.getRight() - 10.0f, toggle.getCentreY() });
    ASSERT_TRUE(rig.tray->isShowingTone3000());
    auto* panel = rig.tray->getPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->currentView(), galdris_ui::T3KPanel::splash) << "signed out";
    EXPECT_EQ(panel->backfillRequests(), 1) << "each showing asks for the missing pictures";
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 32, 340, 420));
    // The Clear button is in this list although slot 0 still plays: the source overrides the rule
    // that shows it for a filled slot.
    for (juce::Component* hidden : std::initializer_list<juce::Component*> { &rig.tray->getList(), &rig.tray->getSearch(),
                                                                              &rig.tray->getImportButton(),
                                                                              &rig.tray->getDoneButton(),
                                                                              &rig.tray->getClearButton() })
        EXPECT_FALSE(hidden->isVisible());

    // Closed on TONE3000, it reopens there, for another slot too, with the slot handed over.
    panel->onClose();
    EXPECT_FALSE(rig.tray->isVisible());
    // The panel pointer stays in use after the reopening, since the tray keeps the one it made.
    // Its slot and its capturesSlot flag must follow the new slot, and the second showing raises
    // the picture requests from 1 to 2.
    rig.tray->openForSlot(3);
    EXPECT_TRUE(rig.tray->isShowingTone3000());
    EXPECT_EQ(panel->slot, 3);
    EXPECT_EQ(panel->backfillRequests(), 2);
    EXPECT_FALSE(panel->capturesSlot);
    EXPECT_FALSE(rig.tray->getClearButton().isVisible());

    // NOT NOW on the panel, or the left half, goes back to the library.
    panel->onBackToLibrary();
    EXPECT_FALSE(rig.tray->isShowingTone3000());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(rig.tray->getList().isVisible());
    EXPECT_FALSE(galdris_ui::LibraryTray::lastSourceWasTone3000);
    // The library is already showing, so a press on its half has to leave it there.
    galdris_ui_test::press(*rig.tray, { toggle.getX() + 10.0f, toggle.getCentreY() });
    EXPECT_FALSE(rig.tray->isShowingTone3000());
}

TEST(LibraryTrayLoading, ThePanelsFilesPlayInTheTraysSlot)
{
    TrayRig rig;
    rig.addStandardLibrary();
    rig.tray->openForSlot(2);
    rig.tray->setSource(true);
    auto* panel = rig.tray->getPanel();
    ASSERT_NE(panel, nullptr);

    // The panel's callbacks are called directly, as the panel would after a download, so nothing
    // here needs the network.
    panel->onAdded("s2.nam");
    EXPECT_EQ(rig.slotFile(2), "s2.nam");
    EXPECT_EQ(panel->keptLine, "Loaded into SECOND GUITARIST. Play.");
    EXPECT_EQ(rig.changes, 1);

    panel->onAdded("gone.nam");
    // A file that cannot be loaded is reported in note, while keptLine carries the good results.
    EXPECT_EQ(panel->note, juce::String("\"gone.nam\" is not in the library"));

    panel->onKept("s1.nam");
    EXPECT_EQ(panel->keptLine, "Kept in your library. Play.");
    panel->onPlayKept("s1.nam");
    EXPECT_EQ(rig.slotFile(2), "s1.nam");
    panel->onPreviewLoaded(true);
    // One change for each of the five callbacks so far: two onAdded, onKept, onPlayKept and
    // onPreviewLoaded. The failed onAdded counts, and so does onKept, which only keeps the file.
    EXPECT_EQ(rig.changes, 5);

    rig.tray->openForSlot(0);
    // The same panel now serves slot 0, so the line must name that slot's player and not the one
    // from before.
    panel->onAdded("a1.nam");
    EXPECT_EQ(panel->keptLine, "Loaded into YOU. Play.");
}
} // namespace
