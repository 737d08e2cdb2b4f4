#include "galdris_ui/tray/TrayStrings.h"
#include "platform/web/RevealFile.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/platform/web/StandInXdgOpen.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using galdris_ui_test::TrayRig;
namespace strings = galdris_ui::trayStrings;

using MenuItem = std::tuple<int, juce::String, bool, bool>; // id (0 a separator), text, enabled, ticked

// The row menu as the tray hands it to its shower, with the handler kept for a later answer.
struct ShownMenu
{
    std::vector<MenuItem> items;
    juce::Component* parent = nullptr;
    std::function<void(int)> handler;
    int shown = 0;
};

void recordMenus(galdris_ui::LibraryTray& tray, ShownMenu& menu)
{
    tray.showMenu = [&menu](const juce::PopupMenu& shown, const juce::PopupMenu::Options& options, std::function<void(int)> handler)
    {
        menu.items.clear();
        for (juce::PopupMenu::MenuItemIterator it(shown); it.next();)
        {
            const auto& item = it.getItem();
            // A separator is reduced to id 0 and empty text whatever its item holds, so an
            // expected list can state it as { 0, {}, true, false }.
            menu.items.emplace_back(item.isSeparator ? 0 : item.itemID, item.isSeparator ? juce::String() : item.text,
                                    item.isEnabled, item.isTicked);
        }
        menu.parent = options.getParentComponent();
        // Kept rather than called, so a test decides when the answer comes, how often, and whether
        // the tray still exists by then.
        menu.handler = std::move(handler);
        ++menu.shown;
    };
}

void rightClick(juce::Component& row)
{
    const auto at = galdris_ui_test::rowMiddle(row);
    row.mouseDown(galdris_ui_test::clickEvent(row, at, 1, true));
    row.mouseUp(galdris_ui_test::clickEvent(row, at, 1, true));
}

// Records the folders the file browser would be opened on.
struct RevealRecorder
{
    RevealRecorder()
    {
        // The setter hands back the revealer it replaces. The new one captures this, so it must be
        // uninstalled before the recorder dies, which the destructor does.
        previous = platform::setFolderRevealer([this](const juce::File& folder)
        {
            folders.add(folder);
            return true;
        });
    }
    ~RevealRecorder() { platform::setFolderRevealer(std::move(previous)); }

    juce::Array<juce::File> folders;
    platform::FolderRevealer previous;
};

juce::String indexBytes(const galdris::Library& library)
{
    return juce::File(juce::String::fromUTF8(library.indexPath().string().c_str())).loadFileAsString();
}

TEST(LibraryTrayMenu, ARightClickShowsTheEntrysMenuOverTheTopLevelComponent)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ASSERT_TRUE(rig.processor.library.setFavorite("s1.nam", true));
    juce::Component top;
    top.addChildComponent(*rig.tray);
    ShownMenu menu;
    recordMenus(*rig.tray, menu);
    rig.tray->openForSlot(0);

    const struct
    {
        const char* row;
        const char* favoriteText;
    } cases[] = { { "s1.nam", strings::menuRemoveFavorite }, { "s2.nam", strings::menuAddFavorite } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        const int before = menu.shown;
        rightClick(rig.row(c.row));
        ASSERT_EQ(menu.shown, before + 1);
        // The favorite state shows only in the wording of item 2: s1.nam, set above, offers
        // removal and s2.nam offers adding, while the tick stays false for both.
        const std::vector<MenuItem> expected { { 1, strings::menuLoad, true, false },
                                               { 2, c.favoriteText, true, false },
                                               { 3, strings::menuShowFile, true, false },
                                               { 0, {}, true, false },
                                               { 4, strings::menuRemove, true, false } };
        EXPECT_EQ(menu.items, expected);
        EXPECT_EQ(menu.parent, &top);
    }
    EXPECT_EQ(rig.changes, 0);
    EXPECT_TRUE(rig.slotFile(0).isEmpty()) << "showing the menu does nothing yet";
}

TEST(LibraryTrayMenu, EachAnswerDoesItsItemAndZeroNothing)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ShownMenu menu;
    recordMenus(*rig.tray, menu);
    RevealRecorder reveals;
    rig.tray->openForSlot(0);
    const auto& library = rig.processor.library;
    const auto before = indexBytes(library);

    rightClick(rig.row("s1.nam"));
    // JUCE reports a menu dismissed without a choice as 0, so nothing may change.
    menu.handler(0);
    EXPECT_EQ(rig.changes, 0);
    EXPECT_TRUE(rig.slotFile(0).isEmpty());
    EXPECT_EQ(indexBytes(library), before);
    EXPECT_TRUE(reveals.folders.isEmpty());

    // One right click serves all the answers below, since the handler can be called again. The
    // load goes to slot 0, the slot the tray was opened for.
    menu.handler(1);
    EXPECT_EQ(rig.slotFile(0), "s1.nam");
    EXPECT_EQ(rig.changes, 1);
    EXPECT_TRUE(rig.tray->isVisible()) << "the menu's load keeps the tray open";

    // A favorite is written to the index but leaves the change count at 1, because no slot plays
    // anything different.
    menu.handler(2);
    EXPECT_EQ(library.readIndex()["s1.nam"].value("favorite", false), true);
    EXPECT_TRUE(rig.row("s1.nam").getItem().entry.favorite);
    EXPECT_EQ(rig.changes, 1);

    menu.handler(3);
    const auto folder = juce::File(juce::String::fromUTF8(library.folder().string().c_str()));
    EXPECT_EQ(reveals.folders, juce::Array<juce::File>(folder));

    menu.handler(4);
    EXPECT_EQ(rig.rowOf("s1.nam"), -1);
    EXPECT_TRUE(library.fileFor("s1.nam").empty());
    EXPECT_TRUE(rig.slotFile(0).isEmpty());
    EXPECT_EQ(rig.changes, 2);

    // The file is gone now: showing it hands nothing to the file browser.
    reveals.folders.clear();
    menu.handler(3);
    EXPECT_TRUE(reveals.folders.isEmpty());
}

// The face (and its tray) may be gone when the menu answers; under AddressSanitizer any use of
// the tray would show.
TEST(LibraryTrayMenu, AnAnswerAfterTheFaceClosedDoesNothing)
{
    galdris_ui_test::FaceRig rig;
    ASSERT_TRUE(rig.processor.library.importFile(galdris_ui_test::writeCapture("a.nam", "a", "amp").getFullPathName().toStdString(), {}).ok);
    auto& tray = rig.face->getTray();
    ShownMenu menu;
    recordMenus(tray, menu);
    RevealRecorder reveals;
    tray.openForSlot(0);
    auto* row = tray.rowComponent(0);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->getItem().entry.fileName, "a.nam");
    rightClick(*row);
    ASSERT_TRUE(menu.handler);

    // Destroys the tray and its row while the test still holds the handler; neither tray nor row
    // may be used below.
    rig.face.reset();
    for (int result = 0; result <= 4; ++result)
        menu.handler(result);
    EXPECT_TRUE(rig.processor.captureInfo().ampFileName.isEmpty());
    EXPECT_FALSE(rig.processor.library.fileFor("a.nam").empty());
    EXPECT_FALSE(rig.processor.library.readIndex().contains("a.nam") && rig.processor.library.readIndex()["a.nam"].contains("favorite"));
    EXPECT_TRUE(reveals.folders.isEmpty());
}

using TrayRevealWithStandIn = platform_test::StandInXdgOpen;

// A library folder named like shell code reaches xdg-open as one argument, and nothing runs.
TEST_F(TrayRevealWithStandIn, AnOddLibraryFolderArrivesAsOneArgument)
{
    TrayRig rig;
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // A shell that ran the folder's name would put x in its working directory, so that is moved to
    // where the check below looks.
    ASSERT_TRUE(folder.setAsCurrentWorkingDirectory());
    const auto libraryFolder = folder.getChildFile("a \"$(touch x)\" b");
    rig.processor.library = galdris::Library(libraryFolder.getFullPathName().toStdString());
    rig.addCapture("odd.nam", {});
    rig.tray->openForSlot(0);
    ASSERT_GE(rig.rowOf("odd.nam"), 0);

    rig.tray->rowMenuChosen(3, rig.row("odd.nam").getItem().entry);
    // The folder's own name has three spaces; split at them, it would not arrive as the single
    // argument expected here.
    EXPECT_EQ(waitForArguments(), "1\n" + libraryFolder.getFullPathName() + "\n");
    // Gives a wrongly started command time to create x before its absence is checked.
    juce::Thread::sleep(100);
    EXPECT_FALSE(folder.getChildFile("x").exists());
    previousFolder.setAsCurrentWorkingDirectory();
}
} // namespace
