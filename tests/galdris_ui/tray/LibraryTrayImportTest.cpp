/*
 * Follows an import from the tray's button to the library, the slots and the list. The file
 * chooser is replaced by a recorder that keeps the completion callback, and choose() presses the
 * button and then answers with the test's files. Every rig starts on a chip and a search that hide
 * its one capture, so a reset after an import is visible. Whether the tray closes depends on the
 * outcome: one clean file closes it, while several files, a pack or a failure keep it open.
 */
#include "galdris/library/ImportResult.h"
#include "galdris_ui/tray/TrayStrings.h"
#include "tests/galdris/library/ZipTestFiles.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using galdris_ui_test::TrayRig;
using Files = juce::Array<juce::File>;

// What the tray asks of its chooser, kept so the test answers it.
struct ChooserCall
{
    juce::String title, patterns;
    int flags = 0;
    // Empty until the tray has launched a chooser, which choose() relies on to notice a press that
    // opened nothing.
    std::function<void(const Files&)> completion;
    int calls = 0;
};

// The recorder holds call by reference, so call must outlive every chooser the tray launches.
void recordChoosers(galdris_ui::LibraryTray& tray, ChooserCall& call)
{
    tray.launchChooser = [&call](const juce::String& title, const juce::String& patterns, int flags,
                                 std::function<void(const Files&)> completion)
    {
        // The new value is built from the old count before it is assigned, so calls keeps growing
        // while the other fields are replaced.
        call = { title, patterns, flags, std::move(completion), call.calls + 1 };
    };
}

// A rig whose tray stands on a chip and a search, so every import shows them reset.
struct ImportRig : TrayRig
{
    ImportRig()
    {
        recordChoosers(*tray, chooser);
        addCapture("old.nam", {});
        tray->openForSlot(0);
        tray->setChipKey("fav");
        tray->setSearchText("zither");
        tray->rebuildRows();
    }

    // An empty array stands for a cancelled chooser. A failed ASSERT leaves only this helper, and
    // the calling test runs on.
    void choose(const Files& files)
    {
        galdris_ui_test::pressCentre(tray->getImportButton());
        ASSERT_TRUE(chooser.completion);
        chooser.completion(files);
    }

    void expectAllAndNoSearch() const
    {
        // The search text lives both in the tray and in its field, and a reset has to reach the
        // two of them.
        EXPECT_EQ(tray->getChipKey(), "all");
        EXPECT_TRUE(tray->getSearchText().empty());
        EXPECT_TRUE(const_cast<galdris_ui::LibraryTray&>(*tray).getSearch().getText().isEmpty());
    }

    ChooserCall chooser;
};

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    // The size is passed explicitly because audio data may contain zero bytes, at which a plain C
    // string would end.
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

TEST(LibraryTrayImport, TheChooserAsksForSeveralFilesAndCancellingDoesNothing)
{
    ImportRig rig;
    rig.choose({});
    EXPECT_EQ(rig.chooser.title, galdris_ui::trayStrings::importCapturesTitle);
    EXPECT_EQ(rig.chooser.patterns, "*.nam;*.aidax;*.json;*.wav;*.zip");
    using Browser = juce::FileBrowserComponent;
    EXPECT_EQ(rig.chooser.flags, Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems);
    EXPECT_EQ(rig.changes, 0);
    EXPECT_TRUE(rig.tray->isVisible());
    EXPECT_EQ(rig.tray->getChipKey(), "fav") << "a cancelled chooser leaves the list alone";

    rig.tray->openForSlot(3);
    rig.tray->import();
    EXPECT_EQ(rig.chooser.title, galdris_ui::trayStrings::importCabinetsTitle);
    EXPECT_EQ(rig.chooser.calls, 2);

    // An answer after the tray has gone imports nothing.
    const auto late = rig.chooser.completion;
    // The completion was copied out first, so it can still be called once the tray is destroyed.
    // The count of 1 below is the rig's own old.nam.
    rig.tray.reset();
    late({ galdris_ui_test::writeCapture("late.nam", "late", "amp") });
    EXPECT_EQ(rig.processor.library.entries().size(), 1u);
}

TEST(LibraryTrayImport, OneCapturePlaysAndClosesTwoKeepTheTrayOpen)
{
    {
        ImportRig rig;
        rig.choose({ galdris_ui_test::writeCapture("one.nam", "one", "amp") });
        EXPECT_EQ(rig.slotFile(0), "one.nam");
        EXPECT_TRUE(rig.tray->getStatus().isEmpty());
        EXPECT_FALSE(rig.tray->isVisible());
        EXPECT_EQ(rig.closes, 1);
        EXPECT_EQ(rig.changes, 1);
        rig.expectAllAndNoSearch();
    }
    {
        ImportRig rig;
        rig.choose({ galdris_ui_test::writeCapture("first.nam", "first", "amp"),
                     galdris_ui_test::writeCapture("second.nam", "second", "amp") });
        // With several files the first one chosen plays and the others are only listed.
        EXPECT_EQ(rig.slotFile(0), "first.nam");
        EXPECT_TRUE(rig.tray->getStatus().isEmpty()) << rig.tray->getStatus();
        EXPECT_TRUE(rig.tray->isVisible());
        EXPECT_EQ(rig.closes, 0);
        EXPECT_GE(rig.rowOf("second.nam"), 0);
        EXPECT_TRUE(rig.row("first.nam").getItem().playing);
        rig.expectAllAndNoSearch();
    }
}

TEST(LibraryTrayImport, AFailureIsSummedUpInTheStatusLine)
{
    ImportRig rig;
    // This file is never created, so its import must fail. The good file is still added and
    // played, and the status gives both results: "1 added." and then the failed name with its
    // reason.
    const auto missing = juce::File(quorvane_test::temporaryHome()).getChildFile("gone away.nam");
    rig.choose({ galdris_ui_test::writeCapture("good.nam", "good", "amp"), missing });
    EXPECT_EQ(rig.tray->getStatus(), juce::String("1 added. gone away.nam: ") + galdris::importMessage::fileMissing);
    EXPECT_EQ(rig.slotFile(0), "good.nam");
    EXPECT_TRUE(rig.tray->isVisible()) << "something failed";
    rig.expectAllAndNoSearch();

}

// The second rig takes a new cabinet only while it has an amp of its own.
TEST(LibraryTrayImport, ASecondRigsCabinetWaitsForItsAmp)
{
    ImportRig second;
    const auto shortCabinet = galdris_ui_test::writeCabinet("room.wav");
    second.tray->openForSlot(3);
    second.choose({ shortCabinet });
    // Nothing is loaded in slot 2, so the cabinet goes into the library without being put into
    // slot 3. That does not count as a failure, hence the closed tray.
    EXPECT_TRUE(second.slotFile(3).isEmpty()) << "the second rig's cabinet waits for a second amp";
    EXPECT_FALSE(second.tray->isVisible()) << "one clean file closes the tray";
}

TEST(LibraryTrayImport, AZipPackOpensInTheListAndPlaysItsFirstCaptureAndCabinet)
{
    ImportRig rig;
    const auto capture = bytesOf(galdris_ui_test::writeCapture("p.nam", "p", "amp"));
    const auto cabinet = bytesOf(galdris_ui_test::writeCabinet("w.wav"));
    const auto zip = std::filesystem::path(quorvane_test::temporaryHome()) / "Pack Z.zip";
    // z2 is written before z1, yet z1 is expected to play: names decide which capture is first,
    // not the order in the archive.
    zip_files::write(zip, { { "z2.nam", capture, true }, { "z1.nam", capture }, { "room.wav", cabinet } });

    rig.choose({ zip_files::fileOf(zip) });
    EXPECT_EQ(rig.slotFile(0), "z1.nam");
    // The tray stands on slot 0, but the pack's cabinet goes to the cabinet slot beside it.
    EXPECT_EQ(rig.slotFile(1), "room.wav");
    EXPECT_TRUE(rig.tray->getStatus().isEmpty()) << rig.tray->getStatus();
    EXPECT_TRUE(rig.tray->isVisible());
    EXPECT_EQ(rig.tray->getExpandedPacks().count("Pack Z"), 1u);
    const std::vector<std::string> expected { "Pack Z", "z1.nam", "z2.nam", "|", "old.nam" };
    EXPECT_EQ(rig.rowNames(), expected);
    EXPECT_TRUE(rig.tray->getItems().front().expanded);
    rig.expectAllAndNoSearch();
}

// A pack entry named to climb out of the staging folder puts nothing outside the library.
TEST(LibraryTrayImport, AZipEntryCannotLeaveTheLibrary)
{
    ImportRig rig;
    const auto capture = bytesOf(galdris_ui_test::writeCapture("p.nam", "p", "amp"));
    // A fresh folder per run, so an x.nam left by an earlier run cannot be mistaken for one
    // written here.
    const auto outside = std::filesystem::temp_directory_path() / ("pack-" + juce::Uuid().toString().toStdString());
    std::filesystem::create_directories(outside);
    const auto zip = outside / "Climb.zip";
    // One step up, two steps up and an absolute path.
    zip_files::write(zip, { { "../x.nam", capture }, { "../../x.nam", capture }, { "/tmp/x.nam", capture } });

    rig.choose({ zip_files::fileOf(zip) });
    const auto library = std::filesystem::path(rig.folders.library.getFullPathName().toStdString());
    // Any x.nam under the rig's base must lie directly in the library folder. The loop accepts an
    // entry stored under its bare name as well as one that was not stored at all; the places
    // outside the base are checked after it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.folders.base.getFullPathName().toStdString()))
    {
        if (entry.path().filename() == "x.nam")
        {
            EXPECT_EQ(entry.path().parent_path(), library) << entry.path();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(outside / "x.nam"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "x.nam"));
    rig.expectAllAndNoSearch();
    std::filesystem::remove_all(outside);
}
} // namespace
