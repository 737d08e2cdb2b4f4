/*
 * Checks which files of an import start playing right after it. Each test imports real files
 * through the processor's library, passes the report to loadFirstImported and reads the slot
 * names. Slots work in pairs, a capture in the even slot and a cabinet in the odd one after it.
 * The returned text is empty on success and otherwise the notice to show.
 */
#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris/library/ZipTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;
using namespace library_files;

struct ImportRig : galdris_test::BlockRig
{
    ImportRig() { prepare(48000.0, 64); }

    // Imports of one rig share this folder, so later calls use new names to avoid overwriting
    // earlier files.
    fs::path source = freshFolder("incoming");

    galdris::ImportReport import(const std::vector<std::string>& captures, const std::vector<std::string>& cabinets)
    {
        juce::Array<juce::File> files;
        // Cabinets first, so the order of the report is not what picks the kinds.
        for (const auto& name : cabinets)
            files.add(zip_files::fileOf(writeCabinet(source, name)));
        for (const auto& name : captures)
            files.add(zip_files::fileOf(writeCapture(source, name)));
        return processor->library.importFiles(files);
    }
    std::string playing(int slot) const { return processor->slotNames[static_cast<size_t>(slot)].toStdString(); }
};

TEST(LoadFirstImported, FirstRigGetsTheFirstNewCaptureAndCabinet)
{
    ImportRig rig;
    const auto report = rig.import({"A.nam", "B.nam"}, {"C.wav", "D.wav"});
    // The two captures have equal contents, as do the two cabinets, yet all four count as added.
    ASSERT_EQ(report.added.size(), 4u);
    // Slot 1 is a cabinet slot, but the capture still goes to slot 0: either slot of a pair stands
    // for the pair.
    EXPECT_EQ(rig.processor->loadFirstImported(1, report), "");
    EXPECT_EQ(rig.playing(0), "A.nam");
    EXPECT_EQ(rig.playing(1), "C.wav");
    // The load time is set only for the two files that were loaded, not for everything imported.
    for (const auto& entry : rig.processor->library.entries())
        EXPECT_EQ(entry.lastLoadedAt > 0, entry.fileName == "A.nam" || entry.fileName == "C.wav") << entry.fileName;
}

TEST(LoadFirstImported, SecondRigTakesACabinetOnlyWithASecondAmp)
{
    ImportRig rig;
    // Slot 3 belongs to the pair 2 and 3. A cabinet alone leaves both empty, and that isn't an
    // error.
    EXPECT_EQ(rig.processor->loadFirstImported(3, rig.import({}, {"Cab.wav"})), "");
    EXPECT_EQ(rig.playing(2), "");
    EXPECT_EQ(rig.playing(3), "");

    EXPECT_EQ(rig.processor->loadFirstImported(3, rig.import({"Amp.nam"}, {"Cab2.wav"})), "");
    EXPECT_EQ(rig.playing(2), "Amp.nam");
    EXPECT_EQ(rig.playing(3), "Cab2.wav");
    EXPECT_EQ(rig.playing(0), "");
}

TEST(LoadFirstImported, AFailedLoadReturnsItsNotice)
{
    ImportRig rig;
    galdris::ImportReport report;
    // The report names a file that was never imported, which forces the load to fail.
    report.added = {"gone.nam"};
    const auto message = rig.processor->loadFirstImported(0, report);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(message, rig.processor->notice);
    EXPECT_EQ(rig.playing(0), "");
}
} // namespace
