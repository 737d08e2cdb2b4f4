#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using galdris_ui_test::TrayRig;

juce::File indexFile(const galdris::Library& library)
{
    return juce::File(juce::String::fromUTF8(library.indexPath().string().c_str()));
}

void clickStar(galdris_ui::LibraryTray::Row& row)
{
    const auto at = row.getStarBounds().getCentre();
    ASSERT_FALSE(row.getStarBounds().isEmpty()) << "the row is painted first";
    row.mouseDown(galdris_ui_test::clickEvent(row, at, 1));
    row.mouseUp(galdris_ui_test::clickEvent(row, at, 1));
}

// The star and the menu's item 2 write "favorite" into the record and nothing else; the star
// redraws filled and the favourites chip lists the entry, without onChange.
TEST(LibraryTrayFavorite, TheStarAndTheMenuWriteOnlyTheFlag)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ASSERT_TRUE(rig.processor.loadFromLibrary(0, "s1.nam")); // gives s1 a lastLoadedAt
    const auto& library = rig.processor.library;
    rig.tray->openForSlot(0);
    const int changes = rig.changes;
    auto before = library.readIndex();
    ASSERT_TRUE(before["s1.nam"].contains("lastLoadedAt"));
    ASSERT_TRUE(before["a1.nam"].contains("pack"));

    galdris_ui_test::paintComponent(*rig.tray);
    clickStar(rig.row("s1.nam"));
    auto expected = before;
    expected["s1.nam"]["favorite"] = true;
    EXPECT_EQ(library.readIndex(), expected);
    EXPECT_TRUE(rig.row("s1.nam").getItem().entry.favorite);
    EXPECT_EQ(rig.changes, changes);

    const auto image = galdris_ui_test::paintComponent(*rig.tray);
    auto& starred = rig.row("s1.nam");
    const auto starAt = rig.tray->getLocalPoint(&starred, starred.getStarBounds().getCentre().toInt());
    const auto filled = galdris_ui_test::kBrass.colour(0);
    EXPECT_TRUE(galdris_ui_test::nearColour(image.getPixelAt(starAt.x, starAt.y), filled.getRed(), filled.getGreen(), filled.getBlue(), 2));

    rig.tray->setChipKey("fav");
    rig.tray->rebuildRows();
    EXPECT_EQ(rig.rowNames(), std::vector<std::string> { "s1.nam" });

    // The menu's item on a packed entry, in the favourites list and back.
    rig.tray->setChipKey("all");
    rig.tray->rebuildRows();
    galdris_ui_test::clickRow(rig.row("Pack A"));
    rig.tray->rowMenuChosen(2, rig.row("a2.nam").getItem().entry);
    expected["a2.nam"]["favorite"] = true;
    EXPECT_EQ(library.readIndex(), expected);
    rig.tray->rowMenuChosen(2, rig.row("s1.nam").getItem().entry);
    expected["s1.nam"]["favorite"] = false;
    EXPECT_EQ(library.readIndex(), expected);
    EXPECT_FALSE(rig.row("s1.nam").getItem().entry.favorite);
    EXPECT_EQ(rig.changes, changes);
}

// A file deleted behind the tray's back: the index keeps its bytes and the list drops the row.
TEST(LibraryTrayFavorite, AFileDeletedByHandLeavesTheIndexAsItWas)
{
    TrayRig rig;
    rig.addStandardLibrary();
    ASSERT_TRUE(rig.processor.library.setFavorite("s1.nam", true));
    rig.tray->openForSlot(0);
    const auto bytes = indexFile(rig.processor.library).loadFileAsString();
    ASSERT_TRUE(bytes.isNotEmpty());

    std::filesystem::remove(rig.processor.library.fileFor("s2.nam"));
    galdris_ui_test::paintComponent(*rig.tray);
    clickStar(rig.row("s2.nam"));
    EXPECT_EQ(indexFile(rig.processor.library).loadFileAsString(), bytes);
    EXPECT_EQ(rig.rowOf("s2.nam"), -1);
    EXPECT_GE(rig.rowOf("s1.nam"), 0);
    EXPECT_EQ(rig.changes, 0);
}
} // namespace
