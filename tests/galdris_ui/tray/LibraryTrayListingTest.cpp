#include "platform/text/Utf8Text.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{
using galdris_ui_test::TrayRig;
using Names = std::vector<std::string>;

// The grouped view: packs in name order, the playing pack open with its rows indented and the
// playing one flagged, then the single files under their label; each slot lists its own kind.
TEST(LibraryTrayListing, GroupsTheSlotsKindByPackWithThePlayingPackOpen)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "b2.nam"));

    rig.tray->openForSlot(0);
    EXPECT_TRUE(rig.tray->isVisible());
    EXPECT_EQ(rig.rowNames(), (Names { "Pack A", "Pack B", "b1.nam", "b2.nam", "|", "s1.nam", "s2.nam" }));
    const auto& items = rig.tray->getItems();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].count, 3);
    EXPECT_FALSE(items[0].expanded);
    EXPECT_FALSE(items[0].playing);
    EXPECT_EQ(items[1].count, 2);
    EXPECT_TRUE(items[1].expanded);
    EXPECT_TRUE(items[1].playing);
    EXPECT_TRUE(items[2].inPack && items[3].inPack);
    EXPECT_FALSE(items[2].playing);
    EXPECT_TRUE(items[3].playing);
    EXPECT_FALSE(items[5].inPack || items[6].inPack || items[5].flat);
    EXPECT_EQ(rig.row("b2.nam").getTitle(), "b2");
    EXPECT_EQ(rig.tray->rowComponent(4)->getTitle(), "SINGLE FILES");
    EXPECT_EQ(rig.tray->rowComponent(0)->getTitle(), "Pack A");

    // Cabinets have no packs: no label above them.
    rig.tray->openForSlot(1);
    EXPECT_EQ(rig.rowNames(), (Names { "c1.wav", "c2.wav", "c3.wav" }));
    rig.tray->openForSlot(3);
    EXPECT_EQ(rig.rowNames(), (Names { "c1.wav", "c2.wav", "c3.wav" }));
    for (const auto& item : rig.tray->getItems())
        EXPECT_EQ(item.entry.format, "IR");
    rig.tray->openForSlot(2);
    EXPECT_EQ(rig.rowNames(), (Names { "Pack A", "Pack B", "|", "s1.nam", "s2.nam" })) << "nothing plays in slot 2";
}

TEST(LibraryTrayListing, AHeaderClickTogglesItsPackAndReopeningStartsAfresh)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "b2.nam"));
    rig.tray->openForSlot(0);

    galdris_ui_test::clickRow(rig.row("Pack A"));
    EXPECT_EQ(rig.rowNames(), (Names { "Pack A", "a1.nam", "a2.nam", "a3.nam", "Pack B", "b1.nam", "b2.nam", "|", "s1.nam", "s2.nam" }));
    galdris_ui_test::clickRow(rig.row("Pack B"));
    EXPECT_EQ(rig.rowNames(), (Names { "Pack A", "a1.nam", "a2.nam", "a3.nam", "Pack B", "|", "s1.nam", "s2.nam" }));
    EXPECT_EQ(rig.changes, 0) << "a header loads nothing";

    // An assistive press does what a click does.
    const auto handler = rig.row("Pack A").createAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    ASSERT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(rig.rowNames(), (Names { "Pack A", "Pack B", "|", "s1.nam", "s2.nam" }));

    // Leave a chip, a search and open packs behind, then reopen.
    rig.tray->setChipKey("recent");
    rig.tray->setSearchText("a");
    rig.tray->rebuildRows();
    rig.tray->close();
    rig.tray->openForSlot(0);
    EXPECT_EQ(rig.tray->getChipKey(), "all");
    EXPECT_TRUE(rig.tray->getSearchText().empty());
    EXPECT_TRUE(rig.tray->getSearch().getText().isEmpty());
    EXPECT_EQ(rig.tray->getExpandedPacks(), (std::set<std::string> { "Pack B" }));
    EXPECT_EQ(rig.rowNames(), (Names { "Pack A", "Pack B", "b1.nam", "b2.nam", "|", "s1.nam", "s2.nam" }));
    EXPECT_EQ(rig.tray->getSearch().getTextToShowWhenEmpty(), "Search amp, pedal, maker, pack, tone");
    rig.tray->openForSlot(1);
    EXPECT_EQ(rig.tray->getSearch().getTextToShowWhenEmpty(), "Search cabinets");
}
} // namespace

// A file put into the folder by hand may have a name that is not UTF-8: its row shows safe text
// (a replacement character for the stray byte), it is found as playing and it plays.
TEST(LibraryTrayListing, AFileNameThatIsNotUtf8ShowsSafelyAndPlays)
{
    TrayRig rig;
    const std::string name = "odd\xff name.nam";
    // No name inside: the row shows the file's own name.
    const auto file = galdris_ui_test::writeCapture("odd.nam", "", "amp");
    ASSERT_TRUE(rig.processor.library.importFile(file.getFullPathName().toStdString(), {}).ok);
    const auto folder = rig.processor.library.folder();
    std::filesystem::rename(folder / "odd.nam", folder / name);
    std::filesystem::rename(folder / "odd.nam.json", folder / (name + ".json"));
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, name));

    rig.tray->openForSlot(0);
    ASSERT_EQ(rig.rowNames(), (Names { name }));
    EXPECT_TRUE(rig.tray->getItems()[0].playing);
    const auto title = rig.row(name).getTitle();
    const char* raw = title.toRawUTF8();
    EXPECT_TRUE(platform::isWellFormedUtf8(raw, std::strlen(raw))) << title;
    EXPECT_EQ(title, "odd" + juce::String::charToString(0xFFFD) + " name");
    EXPECT_TRUE(rig.tray->isPlaying(rig.tray->getItems()[0].entry));
}
