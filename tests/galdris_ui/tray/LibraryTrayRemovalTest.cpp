#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using galdris_ui_test::TrayRig;

// Every slot that plays the entry's file is emptied, in order, and the second amp takes its
// cabinet with it; slots that play something else keep it.
TEST(LibraryTrayRemoval, EmptiesTheSlotsThatPlayTheFile)
{
    const struct
    {
        const char* what;
        int traySlot;
        const char* removed;
        std::array<const char*, 4> loads; // what each slot plays before ("" for nothing)
        std::array<const char*, 4> after;
    } cases[] = {
        { "the file in slot 0", 0, "s1.nam", { "s1.nam", "c1.wav", "", "" }, { "", "c1.wav", "", "" } },
        { "the file in slot 2", 2, "s2.nam", { "s1.nam", "c1.wav", "s2.nam", "c2.wav" }, { "s1.nam", "c1.wav", "", "" } },
        { "the file in slots 0 and 2", 0, "s2.nam", { "s2.nam", "c1.wav", "s2.nam", "c2.wav" }, { "", "c1.wav", "", "" } },
        { "a cabinet", 1, "c1.wav", { "s1.nam", "c1.wav", "s2.nam", "c1.wav" }, { "s1.nam", "", "s2.nam", "" } },
        { "a file nothing plays", 0, "a1.nam", { "s1.nam", "c1.wav", "", "" }, { "s1.nam", "c1.wav", "", "" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrayRig rig;
        rig.addStandardLibrary();
        for (int s = 0; s < 4; ++s)
        {
            if (*c.loads[static_cast<size_t>(s)] != 0)
            {
                ASSERT_TRUE(rig.processor.loadFromLibrary(s, c.loads[static_cast<size_t>(s)]));
            }
        }
        rig.tray->openForSlot(c.traySlot);
        if (std::string(c.removed) == "a1.nam")
            galdris_ui_test::clickRow(rig.row("Pack A"));
        const int changes = rig.changes;

        rig.tray->rowMenuChosen(4, rig.row(c.removed).getItem().entry);
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(rig.slotFile(s), c.after[static_cast<size_t>(s)]) << "slot " << s;
        EXPECT_EQ(rig.rowOf(c.removed), -1);
        EXPECT_EQ(rig.changes, changes + 1);
        EXPECT_TRUE(rig.tray->isVisible());
        EXPECT_TRUE(rig.processor.library.fileFor(c.removed).empty());
    }
}

// The file, its sidecar and its record go; a tone picture another record shares stays.
TEST(LibraryTrayRemoval, TakesTheFileSidecarAndRecordButASharedPicture)
{
    TrayRig rig;
    rig.addStandardLibrary();
    auto& library = rig.processor.library;
    galdris::SourceInfo source;
    source.service = "tone3000";
    source.toneId = 7;
    ASSERT_TRUE(library.recordSource("s1.nam", source));
    ASSERT_TRUE(library.recordSource("s2.nam", source));
    const char picture[] = "\xFF\xD8\xFF\xD9";
    ASSERT_TRUE(library.savePicture(7, picture, sizeof(picture) - 1));
    const auto file = library.fileFor("s1.nam");
    ASSERT_TRUE(std::filesystem::exists(galdris::sidecarPath(file)));
    rig.tray->openForSlot(0);

    rig.tray->rowMenuChosen(4, rig.row("s1.nam").getItem().entry);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(galdris::sidecarPath(file)));
    EXPECT_FALSE(library.readIndex().contains("s1.nam"));
    EXPECT_TRUE(library.hasPicture(7)) << "s2.nam still shows it";
    EXPECT_EQ(rig.changes, 1);

    // The last record that uses it takes the picture too; a row whose file vanished still asks.
    std::filesystem::remove(library.fileFor("s2.nam"));
    rig.tray->rowMenuChosen(4, rig.row("s2.nam").getItem().entry);
    EXPECT_FALSE(library.readIndex().contains("s2.nam"));
    EXPECT_FALSE(library.hasPicture(7));
    EXPECT_EQ(rig.rowOf("s2.nam"), -1);
    EXPECT_EQ(rig.changes, 2);
}
} // namespace
