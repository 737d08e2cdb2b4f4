/*
 * Follows a tone that is tried in a slot before it belongs to the library. previewCapture writes
 * the given bytes under the slot's preview folder and makes the slot play them; afterwards
 * keepPreview imports the file, a load or a clear drops it, and saving a preset keeps it first.
 * The tests read each outcome from several places that have to agree: the slot fields,
 * captureInfo, buildState, the library index and the files on disk. Slots 0 and 2 take captures,
 * slots 1 and 3 take cabinets.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris/SlotNotice.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
using galdris::GaldrisProcessor;
using galdris_test::BlockRig;

// Both conversions go through UTF-8, so a slot's stored text and a filesystem path can be compared
// in either form.
fs::path pathOf(const juce::String& path) { return galdris::pathFromUtf8(path.toStdString()); }
juce::String textOf(const fs::path& path) { return juce::String::fromUTF8(galdris::utf8FromPath(path).c_str()); }

std::string readText(const fs::path& file)
{
    // Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty
    // string, so a comparison with expected text fails instead of throwing.
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The block copies the text, so passing a temporary string is fine. Empty text gives an empty
// block, which the tests use for "no picture".
juce::MemoryBlock bytesOf(const std::string& text) { return juce::MemoryBlock(text.data(), text.size()); }
juce::MemoryBlock captureBytes() { return bytesOf(model_files::identityNam().dump()); }
juce::MemoryBlock cabinetBytes()
{
    // previewCapture wants the content in memory, so the WAV is written to disk by the helper and
    // read back from there.
    const auto file = model_files::writeWav("preview-cab.wav", { { 1.0f, 0.5f } }, 48000.0);
    return bytesOf(readText(file));
}

// The title becomes the pack name once the preview is kept, which is why the first test expects
// "Crunch Box" in the index.
galdris::SourceInfo download(std::int64_t toneId, std::int64_t modelId, const std::string& title = "Crunch Box")
{
    return library_files::tone3000Source(toneId, modelId, title);
}

// The numbered preview folders the slot holds now.
int numberedFolders(const GaldrisProcessor& p, int slot)
{
    // With the error_code overloads a missing folder yields the end iterator instead of an
    // exception, so a slot that holds no preview counts as 0.
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it(p.previews.pathFor(slot), error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

// Stands in for a disk that gives out midway: half the bytes reach the file, then failure is
// reported. For the 19 bytes of "a picture cut short" it writes 9, which leaves "a picture"
// behind.
bool halfThenFail(int fd, const char* data, std::size_t size)
{
    [[maybe_unused]] const auto written = ::write(fd, data, size / 2);
    return false;
}

class GaldrisPreview : public ::testing::Test
{
protected:
    // The writer is set for the whole process, not per processor. Resetting it here also covers a
    // test that an ASSERT left early, so halfThenFail cannot reach the next test.
    void TearDown() override { galdris::detail::setPictureWriter(nullptr); }

    BlockRig rig;
    // Bound to the rig's processor, so it has to be declared after rig: members are initialised in
    // declaration order.
    GaldrisProcessor& p = *rig.processor;
};

TEST_F(GaldrisPreview, KeepingMovesThePlayingPreviewIntoTheLibraryWithItsSourceAndPicture)
{
    const auto source = download(11, 7);
    ASSERT_TRUE(p.previewCapture(0, "Lead.nam", captureBytes(), source, bytesOf("first picture")));
    const auto preview = p.slotStates[0];
    EXPECT_TRUE(p.previews.contains(pathOf(preview.previewPath)));
    EXPECT_EQ(p.slotPaths[0], preview.previewPath);
    EXPECT_EQ(preview.previewName, "Lead");
    EXPECT_EQ(preview.source, source);
    EXPECT_EQ(pathOf(preview.picturePath), pathOf(preview.previewPath).parent_path() / "tone.jpg");
    EXPECT_EQ(readText(pathOf(preview.picturePath)), "first picture");
    auto info = p.captureInfo();
    EXPECT_TRUE(info.preview[0]);
    EXPECT_TRUE(info.ampLoaded);
    // The amp counts as loaded, but a preview is no library file, so its file name stays empty
    // until it is kept.
    EXPECT_EQ(info.ampFileName, "");
    EXPECT_EQ(p.buildState()["ampPreview"].toString(), "Lead");

    // The address is only compared later. Importing must not reload the model, because a reload
    // would put another object in its place.
    const auto* playing = p.engine.first.amp.current.load();
    p.postNotice("an older notice", 0);
    // Read after the notice is posted, so that a higher count further down can come only from
    // keeping the preview.
    const int changes = p.changeCounter.load();
    const auto kept = p.keepPreview(0);
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_EQ(kept.name, "Lead.nam");
    EXPECT_EQ(p.engine.first.amp.current.load(), playing) << "the same model plays on";
    EXPECT_GT(p.changeCounter.load(), changes);

    const auto& library = p.library;
    const auto file = library.fileFor("Lead.nam");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(p.slotPaths[0], textOf(file));
    EXPECT_EQ(p.slotNames[0], "Lead.nam");
    EXPECT_TRUE(p.slotStates[0].previewPath.isEmpty());
    EXPECT_FALSE(fs::exists(p.previews.pathFor(0)));
    EXPECT_TRUE(p.notice.isEmpty());
    const auto record = library.readIndex()["Lead.nam"];
    EXPECT_EQ(record["pack"], "Crunch Box");
    // Keeping also stamps the entry as loaded, although the model itself was not loaded again.
    EXPECT_TRUE(record["lastLoadedAt"].is_number_integer());
    EXPECT_EQ(library.sourceOf("Lead.nam"), source);
    // Pictures are filed by tone id, here 11, not by model id or file name.
    EXPECT_EQ(readText(library.picturePath(11)), "first picture");
    info = p.captureInfo();
    EXPECT_FALSE(info.preview[0]);
    EXPECT_EQ(info.ampFileName, "Lead.nam");

    const auto state = p.buildState();
    EXPECT_EQ(state["ampName"].toString(), "Lead.nam");
    EXPECT_EQ(state["ampPath"].toString(), textOf(file));
    EXPECT_FALSE(state.hasProperty("ampPreview"));
    EXPECT_FALSE(state.hasProperty("ampPreviewPath"));

    // The same model again is found in the library, imported and pictured no second time.
    ASSERT_TRUE(p.previewCapture(0, "Lead.nam", captureBytes(), source, bytesOf("second picture")));
    const auto again = p.keepPreview(0);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.name, "Lead.nam");
    // A second import of the same model would show up under a numbered name like this one.
    EXPECT_TRUE(library.fileFor("Lead (2).nam").empty());
    EXPECT_EQ(p.slotNames[0], "Lead.nam");
    EXPECT_EQ(readText(library.picturePath(11)), "first picture");
    EXPECT_FALSE(fs::exists(p.previews.pathFor(0)));
}

TEST_F(GaldrisPreview, KeepsUnderTheImportsNameAndRecordsOnlyWhatCameWithThePreview)
{
    const auto& library = p.library;
    // A tone whose picture the library has already keeps that one.
    const std::string old = "old picture";
    ASSERT_TRUE(library.savePicture(30, old.data(), old.size()));

    // Each row is previewed and kept in turn in the same library. The rows vary the file name,
    // what the source says and whether a picture comes along.
    const struct
    {
        int slot;
        const char* fileName;
        galdris::SourceInfo source;
        const char* picture;
        // The import may change the name: ".x.nam" loses its leading dot, and "Lead.nam.json"
        // becomes "Lead_nam.json" because only the last dot may remain.
        const char* keptName;
        // False for the rows whose service is cleared. Their tone title is still recorded as the
        // pack, but no "source" entry is written.
        bool sourceRecorded;
        std::int64_t pictureTone; // the tone whose picture must hold `picture` afterwards; 0 none
    } cases[] = {
        { 0, ".x.nam", download(20, 1), "", "x.nam", true, 0 },
        { 0, "Lead.nam.json", download(21, 2), "pic 21", "Lead_nam.json", true, 21 },
        { 2, "Other.nam", download(30, 3), "new picture", "Other.nam", true, 0 },
        { 0, "Plain.nam", [] { auto s = download(0, 0, "Pack"); s.service.clear(); return s; }(), "", "Plain.nam",
          false, 0 },
        { 1, "Room.wav", [] { auto s = download(0, 9, "Rooms"); s.service.clear(); return s; }(), "", "Room.wav",
          false, 0 },
    };
    for (const auto& c : cases)
    {
        // Slot 1 is the only cabinet slot in the table; the other rows use amp slots and need a
        // capture.
        const auto model = c.slot == 1 ? cabinetBytes() : captureBytes();
        ASSERT_TRUE(p.previewCapture(c.slot, c.fileName, model, c.source, bytesOf(c.picture))) << c.fileName;
        const auto kept = p.keepPreview(c.slot);
        ASSERT_TRUE(kept.ok) << c.fileName << ": " << kept.error;
        EXPECT_EQ(kept.name, c.keptName) << c.fileName;
        EXPECT_EQ(p.slotNames[static_cast<size_t>(c.slot)], c.keptName) << c.fileName;
        EXPECT_EQ(p.slotPaths[static_cast<size_t>(c.slot)], textOf(library.fileFor(c.keptName))) << c.fileName;
        const auto record = library.readIndex()[c.keptName];
        EXPECT_EQ(record["pack"], c.source.toneTitle) << c.fileName;
        EXPECT_EQ(record.contains("source"), c.sourceRecorded) << c.fileName;
        if (c.pictureTone > 0)
        {
            EXPECT_EQ(readText(library.picturePath(c.pictureTone)), c.picture) << c.fileName;
        }
    }
    EXPECT_FALSE(library.hasPicture(20)) << "a preview without a picture keeps none";
    EXPECT_EQ(readText(library.picturePath(30)), old);
}

TEST_F(GaldrisPreview, APreviewThatCannotPlayLeavesTheSlotAsItWas)
{
    const auto source = download(5, 5);
    // The first two rows lack a file name or content, so there is nothing to write. Slot 3 refuses
    // a cabinet while no second amp is loaded, and the last two rows offer the wrong kind of file
    // for their slot.
    const struct
    {
        int slot;
        const char* fileName;
        juce::MemoryBlock model;
        juce::String notice;
    } cases[] = {
        { 0, "", captureBytes(), galdris::slotNotice::previewNotWritten },
        { 0, "Lead.nam", {}, galdris::slotNotice::previewNotWritten },
        { 3, "Room.wav", cabinetBytes(), galdris::slotNotice::chooseSecondAmpFirst },
        { 1, "Lead.nam", captureBytes(), galdris::slotNotice::captureOnCabinetSlot },
        { 0, "Room.wav", cabinetBytes(), galdris::slotNotice::cabinetOnAmpSlot },
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so a notice left by the row before cannot satisfy the check.
        p.notice = {};
        EXPECT_FALSE(p.previewCapture(c.slot, c.fileName, c.model, source, bytesOf("picture"))) << c.fileName;
        EXPECT_EQ(p.notice, c.notice) << c.fileName;
        EXPECT_EQ(p.noticeSlot, c.slot) << c.fileName;
        EXPECT_TRUE(p.slotPaths[static_cast<size_t>(c.slot)].isEmpty()) << c.fileName;
        EXPECT_TRUE(p.slotStates[static_cast<size_t>(c.slot)].previewPath.isEmpty()) << c.fileName;
        EXPECT_EQ(numberedFolders(p, c.slot), 0) << c.fileName;
    }
    // Bytes that are no model get the load's own message.
    p.notice = {};
    EXPECT_FALSE(p.previewCapture(0, "Broken.nam", bytesOf("not a capture"), source, {}));
    EXPECT_TRUE(p.notice.isNotEmpty());
    EXPECT_EQ(numberedFolders(p, 0), 0);
    // Slots run from 0 to 3; the numbers just outside on both sides are refused.
    EXPECT_FALSE(p.previewCapture(-1, "Lead.nam", captureBytes(), source, {}));
    EXPECT_FALSE(p.previewCapture(4, "Lead.nam", captureBytes(), source, {}));

    // A failed preview leaves a playing one alone.
    ASSERT_TRUE(p.previewCapture(0, "Lead.nam", captureBytes(), source, {}));
    const auto playing = p.slotStates[0].previewPath;
    EXPECT_FALSE(p.previewCapture(0, "Room.wav", cabinetBytes(), source, {}));
    EXPECT_EQ(p.slotStates[0].previewPath, playing);
    EXPECT_TRUE(fs::exists(pathOf(playing)));
    // One folder means that the playing preview kept its files and the refused one left none
    // behind.
    EXPECT_EQ(numberedFolders(p, 0), 1);
}

TEST_F(GaldrisPreview, KeepingFailsWithoutAPreviewOrWhenTheImportFails)
{
    // Asking to keep an empty slot reports the error only in the result: no notice is posted and
    // the change counter stands still.
    const int changes = p.changeCounter.load();
    const auto nothing = p.keepPreview(0);
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.error, "Nothing is being previewed here.");
    EXPECT_TRUE(p.notice.isEmpty()) << "nothing is posted";
    EXPECT_EQ(p.changeCounter.load(), changes);

    ASSERT_TRUE(p.previewCapture(0, "Lead.nam", captureBytes(), download(5, 6), bytesOf("picture")));
    // A copy of the state from before the failure, to compare the slot with afterwards.
    const auto preview = p.slotStates[0];
    // Takes away the file that the import needs while the slot goes on playing the model it has
    // loaded.
    fs::remove(pathOf(preview.previewPath));
    const auto failed = p.keepPreview(0);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(p.notice, juce::String::fromUTF8(failed.error.c_str()));
    EXPECT_EQ(p.noticeSlot, 0);
    EXPECT_EQ(p.slotStates[0].previewPath, preview.previewPath) << "still previewing";
    EXPECT_EQ(p.slotPaths[0], preview.previewPath);
    EXPECT_TRUE(p.captureInfo().preview[0]);
    EXPECT_FALSE(p.library.hasPicture(5));
    // A failed import must leave no trace, so the index still reads as an empty object and tone 5
    // has no picture.
    EXPECT_EQ(p.library.readIndex(), nlohmann::json::object());
}

TEST_F(GaldrisPreview, APictureCutShortIsNoPicture)
{
    galdris::detail::setPictureWriter(&halfThenFail);
    ASSERT_TRUE(p.previewCapture(0, "Lead.nam", captureBytes(), download(8, 8), bytesOf("a picture cut short")));
    EXPECT_TRUE(p.slotStates[0].picturePath.isEmpty());
    EXPECT_FALSE(fs::exists(pathOf(p.slotStates[0].previewPath).parent_path() / "tone.jpg"));
    // Reset before keeping, so a picture missing from the library can only mean that the preview
    // had none to hand over, not that a second write failed.
    galdris::detail::setPictureWriter(nullptr);
    ASSERT_TRUE(p.keepPreview(0).ok);
    EXPECT_FALSE(p.library.hasPicture(8));
}

TEST_F(GaldrisPreview, LoadingOrEmptyingTheSlotDropsThePreview)
{
    // Loaded by its path and not from the library, so the index can still be empty at the end of
    // the test.
    const auto other = model_files::writeJson("preview-other.nam", model_files::identityNam());
    ASSERT_TRUE(p.previewCapture(0, "First.nam", captureBytes(), download(1, 1), {}));
    // Taken now because the second preview overwrites the slot's path.
    const auto first = pathOf(p.slotStates[0].previewPath);
    // A second preview replaces the first one's files.
    ASSERT_TRUE(p.previewCapture(0, "Second.nam", captureBytes(), download(1, 2), {}));
    EXPECT_FALSE(fs::exists(first.parent_path()));
    EXPECT_EQ(numberedFolders(p, 0), 1);

    ASSERT_TRUE(p.loadCapture(juce::File(textOf(other))));
    EXPECT_TRUE(p.slotStates[0].previewPath.isEmpty());
    EXPECT_EQ(numberedFolders(p, 0), 0);
    EXPECT_EQ(p.slotPaths[0], textOf(other));

    ASSERT_TRUE(p.previewCapture(1, "Room.wav", cabinetBytes(), download(2, 2), {}));
    p.clearSlot(1);
    EXPECT_TRUE(p.slotStates[1].previewPath.isEmpty());
    EXPECT_FALSE(fs::exists(p.previews.pathFor(1)));
    EXPECT_EQ(p.library.readIndex(), nlohmann::json::object()) << "nothing was kept";
}

// A preset must name a file that lasts. Saving therefore imports the preview first, and the stored
// state holds the library name and path instead of the preview's.
TEST_F(GaldrisPreview, SavingAPresetKeepsThePreviewFirst)
{
    ASSERT_TRUE(p.previewCapture(0, "Lead.nam", captureBytes(), download(3, 4), {}));
    ASSERT_EQ(p.saveUserPreset("Try"), "Try");
    EXPECT_FALSE(p.library.fileFor("Lead.nam").empty());
    EXPECT_TRUE(p.slotStates[0].previewPath.isEmpty());
    p.presets.load();
    const auto i = p.presets.indexOf("Try");
    // A negative index means the preset was not found; cast to size_t it would become a huge
    // subscript, so the test stops here.
    ASSERT_GE(i, 0);
    const auto& stored = p.presets.entries[static_cast<size_t>(i)].state;
    EXPECT_EQ(stored["ampName"].toString(), "Lead.nam");
    EXPECT_EQ(stored["ampPath"].toString(), textOf(p.library.fileFor("Lead.nam")));
    EXPECT_FALSE(stored.hasProperty("ampPreviewPath"));
}
} // namespace
