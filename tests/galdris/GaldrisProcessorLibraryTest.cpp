/*
 * Checks the processor together with its library folder: what captureInfo reports about the slots,
 * which entry stepLibrary picks, and which actions are written to the index. The rigs put small
 * capture and cabinet files into the folder, the tests drive the processor by slot number, and the
 * results are read from slot names, notices and the change counter. Slots 0 and 1 are the first
 * rig's amp and cabinet, 2 and 3 the second's, and slot 3 depends on an amp in slot 2. Loading by
 * name stamps an entry as recent, while stepping leaves the index alone.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris/library/LibrarySearch.h"
#include "galdris/SlotNotice.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/library/LibraryTestFiles.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using galdris_test::BlockRig;
using Names = std::vector<std::string>;

juce::File fileOf(const fs::path& path) { return juce::File(juce::String::fromUTF8(path.string().c_str())); }

// The defaults let a test give only the leading fields, as in { "First" }. A text left empty is
// absent from the written metadata.
struct CaptureText
{
    const char* name = "";
    // The tests pass -1 for a capture that states no rate.
    double rate = 48000.0;
    const char* gearType = "";
    const char* gearMake = "";
    const char* gearModel = "";
    const char* toneType = "";
};

// A pass-through Linear NAM whose metadata carries the texts; it states its loudness, so a
// load measures nothing.
nlohmann::json namWith(const CaptureText& text)
{
    auto document = model_files::linearNam({ 1.0f }, false, text.rate);
    auto& metadata = document["metadata"];
    metadata["loudness"] = -18.0;
    // Empty texts are skipped, so the key is missing altogether rather than present with an empty
    // value. The fallback to the file name depends on that case.
    for (const auto& [key, value] : { std::pair { "name", text.name }, std::pair { "gear_type", text.gearType },
                                      std::pair { "gear_make", text.gearMake }, std::pair { "gear_model", text.gearModel },
                                      std::pair { "tone_type", text.toneType } })
        if (*value != '\0')
            metadata[key] = value;
    return document;
}

// A processor at 48 kHz over its own library folder.
struct LibraryRig : BlockRig
{
    // Preparing fixes the engine rate before anything is loaded; whether a capture counts as
    // resampled is judged against these 48 kHz.
    LibraryRig() { prepare(48000.0, 64); }

    fs::path folder() const { return fs::path(folders.library.getFullPathName().toStdString()); }
    // Writes straight into the folder without telling the processor. The library picks the file up
    // the next time it is asked, so tests can add entries midway.
    fs::path capture(const std::string& name, const CaptureText& text = {})
    {
        return library_files::writeCapture(folder(), name, namWith(text));
    }
    fs::path cabinet(const std::string& name) { return library_files::writeCabinet(folder(), name); }
    void setPack(const std::string& name, const std::string& pack)
    {
        // An ASSERT returns only from this helper. The test that called it records the failure but
        // carries on.
        ASSERT_TRUE(processor->library.updateIndex([&](nlohmann::json& entries) { entries[name]["pack"] = pack; }));
    }
    // Empty when the slot holds a file from outside the library, or nothing at all.
    std::string playing(int slot) const { return processor->slotNames[static_cast<size_t>(slot)].toStdString(); }
    // The raw text and not the parsed JSON, so a change in order or layout would show as well.
    std::string indexBytes() const { return library_files::readText(processor->library.indexPath()); }
};

TEST(CaptureInfo, NothingLoadedGivesTheDefaultRecordButWhatMirrorsTheProcessor)
{
    LibraryRig rig;
    auto& p = *rig.processor;
    p.postNotice("Something went wrong", 2);
    const auto info = p.captureInfo();

    // Starts from a default record and fills in only the fields that mirror the processor.
    // Everything else has to match the defaults, so a field that captureInfo fills without a
    // loaded file shows up as a difference.
    galdris::CaptureInfo expected;
    expected.secondRig = p.engine.secondAmpLoaded.load();
    expected.measured = p.isMeasured();
    expected.notice = "Something went wrong";
    expected.noticeSlot = 2;
    expected.changeCount = p.changeCounter.load();
    // The count must be above zero, or the comparison at the end could pass on a record that
    // leaves it unset.
    EXPECT_GT(expected.changeCount, 0);

    const juce::String texts[][2] = {
        { info.ampDisplayName, expected.ampDisplayName }, { info.ampInfoLine, expected.ampInfoLine },
        { info.cabDisplayName, expected.cabDisplayName }, { info.cabInfoLine, expected.cabInfoLine },
        { info.ampFileName, expected.ampFileName },       { info.cabFileName, expected.cabFileName },
        { info.ampBDisplayName, expected.ampBDisplayName }, { info.ampBInfoLine, expected.ampBInfoLine },
        { info.cabBDisplayName, expected.cabBDisplayName }, { info.cabBInfoLine, expected.cabBInfoLine },
        { info.ampBFileName, expected.ampBFileName },     { info.cabBFileName, expected.cabBFileName },
        { info.notice, expected.notice },
    };
    for (const auto& [got, want] : texts)
        EXPECT_EQ(got, want);
    const bool flags[][2] = {
        { info.ampBLoaded, false }, { info.cabBLoaded, false }, { info.secondRig, expected.secondRig },
        { info.measured, expected.measured }, { info.ampHasCab, false }, { info.ampBHasCab, false },
        { info.ampLoaded, false }, { info.cabLoaded, false }, { info.ampResampled, false },
        { info.preview[0], false }, { info.preview[1], false }, { info.preview[2], false }, { info.preview[3], false },
    };
    for (const auto& [got, want] : flags)
        EXPECT_EQ(got, want);
    EXPECT_EQ(info.noticeSlot, 2);
    EXPECT_EQ(info.changeCount, expected.changeCount);
}

TEST(CaptureInfo, AmpNamesLinesAndFlagsComeFromTheLoadedCapture)
{
    // The rows cover the cases of the info line. 48000 shows as "48 kHz"; 44100 shows as "44.1
    // kHz" and adds "RESAMPLED" because the engine runs at 48 kHz; with no stated rate only "NAM"
    // is left and nothing counts as resampled.
    const struct
    {
        const char* what;
        const char* fileName;
        CaptureText text;
        // The embedded name wins. Without one the file name is shown minus its last extension, so
        // "Clean.take2.nam" gives "Clean.take2".
        const char* shown;
        const char* line;
        bool resampled;
        // Follows the gear type: true for "amp_cab" and "amp_pedal_cab", false for "amp" and
        // "full_rig".
        bool hasCab;
    } cases[] = {
        { "embedded name at the engine's rate", "plexi.nam", { "Plexi Crunch", 48000.0, "amp" }, "Plexi Crunch",
          "NAM  48 kHz", false, false },
        { "44.1 kHz on a 48 kHz engine", "fortyfour.nam", { "Forty", 44100.0, "full_rig" }, "Forty",
          "NAM  44.1 kHz  RESAMPLED", true, false },
        { "no embedded name", "Clean.take2.nam", { "", 48000.0, "amp_cab" }, "Clean.take2", "NAM  48 kHz", false, true },
        { "no rate stated", "norate.nam", { "No Rate", -1.0, "amp_pedal_cab" }, "No Rate", "NAM", false, true },
    };
    for (const auto& c : cases)
    {
        // A new rig for each row, so no earlier capture remains in the slot or the library.
        LibraryRig rig;
        auto& p = *rig.processor;
        rig.capture(c.fileName, c.text);
        ASSERT_TRUE(p.loadFromLibrary(0, c.fileName)) << c.what;
        const auto info = p.captureInfo();
        EXPECT_TRUE(info.ampLoaded) << c.what;
        EXPECT_EQ(info.ampDisplayName, c.shown) << c.what;
        EXPECT_EQ(info.ampInfoLine, c.line) << c.what;
        EXPECT_EQ(info.ampResampled, c.resampled) << c.what;
        EXPECT_EQ(info.ampHasCab, c.hasCab) << c.what;
        EXPECT_EQ(info.ampFileName, c.fileName) << c.what;
        EXPECT_FALSE(info.cabLoaded) << c.what;
    }
}

TEST(CaptureInfo, CabinetLinesSecondRigAndPreviews)
{
    LibraryRig rig;
    auto& p = *rig.processor;
    ASSERT_TRUE(p.loadSlotFile(0, fileOf(rig.capture("first.nam", { "First" }))));
    ASSERT_TRUE(p.loadSlotFile(1, fileOf(model_files::writeWav("room.wav", { model_files::impulse(32) }, 48000.0))));
    // captureInfo returns a snapshot, so it has to be taken again after each load.
    auto info = p.captureInfo();
    EXPECT_TRUE(info.cabLoaded);
    EXPECT_EQ(info.cabDisplayName, "room");
    EXPECT_EQ(info.cabInfoLine, "IR  48 kHz");
    EXPECT_EQ(info.cabFileName, "room.wav");

    // The second chain plays copies of slots 0 and 1, but nothing of it is reported.
    ASSERT_NE(p.engine.second.amp.current.load(), nullptr);
    ASSERT_NE(p.engine.second.cabinet.current.load(), nullptr);
    EXPECT_FALSE(info.secondRig);
    EXPECT_FALSE(info.ampBLoaded);
    EXPECT_FALSE(info.cabBLoaded);
    EXPECT_TRUE(info.ampBDisplayName.isEmpty());
    EXPECT_TRUE(info.cabBDisplayName.isEmpty());
    EXPECT_TRUE(info.ampBInfoLine.isEmpty());
    EXPECT_TRUE(info.ampBFileName.isEmpty());

    // A WAV that gives no sample rate leaves just the format on the line, as with a capture that
    // states none.
    ASSERT_TRUE(p.loadSlotFile(1, fileOf(model_files::writeRatelessWav("rateless.wav", 16))));
    EXPECT_EQ(p.captureInfo().cabInfoLine, "IR");

    // An amp of its own in slot 2 is what turns the second rig on; from here its fields are filled
    // in.
    ASSERT_TRUE(p.loadSlotFile(2, fileOf(rig.capture("second.nam", { "Second", 48000.0, "amp_cab" }))));
    info = p.captureInfo();
    EXPECT_TRUE(info.secondRig);
    EXPECT_TRUE(info.ampBLoaded);
    EXPECT_EQ(info.ampBDisplayName, "Second");
    EXPECT_EQ(info.ampBInfoLine, "NAM  48 kHz");
    EXPECT_TRUE(info.ampBHasCab);
    EXPECT_EQ(info.ampBFileName, "second.nam");
    EXPECT_FALSE(info.cabBLoaded); // the new second amp plays without the first player's cabinet
    EXPECT_EQ(info.ampDisplayName, "First");

    const auto bytes = model_files::identityNam().dump();
    // The preview takes the place of "second.nam" in slot 2. That slot's file name goes empty and
    // its preview flag is set, while slot 0 still reports its own file.
    ASSERT_TRUE(p.previewCapture(2, "model.nam", juce::MemoryBlock(bytes.data(), bytes.size()), {}, {}));
    info = p.captureInfo();
    EXPECT_TRUE(info.preview[2]);
    EXPECT_TRUE(info.ampBFileName.isEmpty());
    EXPECT_FALSE(info.preview[0]);
    EXPECT_EQ(info.ampFileName, "first.nam");
}

// Two packs and three single files, one cabinet: the captures step as alpha, Zeta, singles.
struct SteppingRig : LibraryRig
{
    SteppingRig()
    {
        for (const char* name : { "a.nam", "b.nam", "c.nam", "p1.nam", "p2.nam" })
            capture(name);
        cabinet("box.wav");
        // The names are chosen to tell orderings apart. By file name p1 would come before p2, and
        // by byte value "Zeta" would come before "alpha"; the expected order has p2 first, so
        // packs sort without regard to case.
        setPack("p1.nam", "Zeta");
        setPack("p2.nam", "alpha");
    }
};

TEST(LibraryStepping, StepsInPackOrderWithWrapAround)
{
    SteppingRig rig;
    auto& p = *rig.processor;
    EXPECT_EQ(galdris::entryNames(p.libraryForSlot(0)), (Names { "p2.nam", "p1.nam", "a.nam", "b.nam", "c.nam" }));
    EXPECT_EQ(galdris::entryNames(p.libraryForSlot(1)), (Names { "box.wav" }));

    // "c.nam" is the last of the five entries, so one step forward has to wrap.
    ASSERT_TRUE(p.loadFromLibrary(0, "c.nam"));
    ASSERT_TRUE(p.stepLibrary(0, +1));
    EXPECT_EQ(rig.playing(0), "p2.nam") << "forward from the last loads the first";
    ASSERT_TRUE(p.stepLibrary(0, -1));
    EXPECT_EQ(rig.playing(0), "c.nam") << "backward from the first loads the last";
    // Only the sign counts. Five real steps back in a list of five would end on "c.nam" again,
    // whereas a single one gives "b.nam".
    ASSERT_TRUE(p.stepLibrary(0, -5));
    EXPECT_EQ(rig.playing(0), "b.nam");
    // Direction 0 is no step: it is refused and the slot keeps its entry.
    EXPECT_FALSE(p.stepLibrary(0, 0));
    EXPECT_EQ(rig.playing(0), "b.nam");

    // From a file outside the library: the first entry forward, the last backward.
    const auto outside = fileOf(model_files::writeJson("outside.nam", model_files::identityNam()));
    for (const auto& [direction, expected] : { std::pair { +1, "p2.nam" }, std::pair { -1, "c.nam" } })
    {
        // Loaded anew for each direction, because the step before left a library entry in the
        // slot.
        ASSERT_TRUE(p.loadSlotFile(0, outside));
        ASSERT_EQ(rig.playing(0), "");
        ASSERT_TRUE(p.stepLibrary(0, direction));
        EXPECT_EQ(rig.playing(0), expected);
        EXPECT_EQ(p.captureInfo().ampFileName, expected);
    }
}

TEST(LibraryStepping, OneEntrySlotStepsOnlyWhenItIsNotLoaded)
{
    LibraryRig rig;
    auto& p = *rig.processor;
    EXPECT_FALSE(p.canStepLibrary(0)) << "an empty library";
    EXPECT_FALSE(p.stepLibrary(0, 1));
    rig.capture("only.nam");
    rig.cabinet("box.wav");
    // Two cabinets but one capture: what can be stepped is counted per kind, so slot 0 still has a
    // single entry to go to.
    rig.cabinet("box2.wav");

    EXPECT_TRUE(p.canStepLibrary(0));
    ASSERT_TRUE(p.stepLibrary(0, 1));
    EXPECT_EQ(rig.playing(0), "only.nam");
    // The only capture is now the one playing, so there is nowhere left to step.
    EXPECT_FALSE(p.canStepLibrary(0));
    EXPECT_FALSE(p.stepLibrary(0, 1)) << "the current entry is never reloaded";
    EXPECT_TRUE(p.canStepLibrary(1));
}

TEST(LibraryStepping, AnEntryThatFailsIsSkippedWithItsNotice)
{
    LibraryRig rig;
    auto& p = *rig.processor;
    rig.capture("a.nam");
    const auto wav = rig.cabinet("bad.wav");
    // A hand-made sidecar that calls the cabinet a capture, so it lists among the captures.
    galdris::LibraryEntry lie;
    lie.fileName = "bad.wav";
    lie.format = "NAM";
    // The true size of the file, so the format is the only thing the sidecar misstates.
    lie.sizeBytes = static_cast<std::int64_t>(fs::file_size(wav));
    ASSERT_TRUE(p.library.writeMeta(lie));
    ASSERT_EQ(galdris::entryNames(p.libraryForSlot(0)), (Names { "a.nam", "bad.wav" }));

    ASSERT_TRUE(p.loadFromLibrary(0, "a.nam"));
    // From "a.nam" the only other entry is "bad.wav". It fails, the search comes back round to the
    // current entry, and the step returns false with the notice of the failed load still showing.
    const int before = p.changeCounter.load();
    EXPECT_FALSE(p.stepLibrary(0, 1));
    EXPECT_EQ(p.notice, juce::String(galdris::slotNotice::cabinetOnAmpSlot));
    EXPECT_EQ(p.noticeSlot, 0);
    EXPECT_GT(p.changeCounter.load(), before);
    EXPECT_EQ(rig.playing(0), "a.nam") << "what played keeps playing";

    // The order is now a, bad, c. Forward from a tries "bad.wav" and goes on to c; backward from c
    // passes over it again and ends on a.
    rig.capture("c.nam");
    ASSERT_TRUE(p.stepLibrary(0, 1));
    EXPECT_EQ(rig.playing(0), "c.nam") << "the failing entry is passed over";
    ASSERT_TRUE(p.stepLibrary(0, -1));
    EXPECT_EQ(rig.playing(0), "a.nam");
}

TEST(LibraryStepping, SecondCabinetStepsOnlyWithASecondAmp)
{
    LibraryRig rig;
    auto& p = *rig.processor;
    rig.capture("amp.nam");
    rig.cabinet("one.wav");
    rig.cabinet("two.wav");

    // Two cabinets are there to choose from, so the refusal comes from the missing second amp
    // alone; slot 1 can step through the same list.
    EXPECT_FALSE(p.canStepLibrary(3));
    EXPECT_TRUE(p.canStepLibrary(1));
    EXPECT_FALSE(p.stepLibrary(3, 1));
    EXPECT_EQ(p.notice, juce::String(galdris::slotNotice::chooseSecondAmpFirst));
    EXPECT_EQ(p.noticeSlot, 3);
    EXPECT_TRUE(p.slotPaths[3].isEmpty());

    ASSERT_TRUE(p.loadFromLibrary(2, "amp.nam"));
    EXPECT_TRUE(p.canStepLibrary(3));
    ASSERT_TRUE(p.stepLibrary(3, -1));
    // Slot 3 is still empty, so a backward step starts from the end of the list.
    EXPECT_EQ(rig.playing(3), "two.wav");
}

TEST(LibraryStepping, SlotsOutsideZeroToThreeAreRefused)
{
    SteppingRig rig;
    auto& p = *rig.processor;
    // Unlike slot 3 without a second amp, a slot number that does not exist is refused silently,
    // with no notice and no change of the counter.
    const int counter = p.changeCounter.load();
    for (const int slot : { -1, 4, 100 })
    {
        EXPECT_TRUE(p.libraryForSlot(slot).empty()) << slot;
        EXPECT_FALSE(p.canStepLibrary(slot)) << slot;
        EXPECT_FALSE(p.stepLibrary(slot, 1)) << slot;
        EXPECT_FALSE(p.loadFromLibrary(slot, "a.nam")) << slot;
    }
    EXPECT_EQ(p.changeCounter.load(), counter);
    EXPECT_TRUE(p.notice.isEmpty());
    // "recent" lists entries that were stamped as loaded, so an empty result shows that the
    // refused loads stamped none.
    EXPECT_EQ(galdris::filterEntries(p.library.entries(), "recent", "").size(), 0u);
}

// The clock is replaced by a plain function pointer that can capture nothing, so the time it
// returns is kept in a variable out here.
std::int64_t testNow = 1000;
std::int64_t testClock() { return testNow; }

TEST(LibraryRecent, LoadingRecordsTheEntryButSteppingAndFailuresLeaveTheIndex)
{
    SteppingRig rig;
    auto& p = *rig.processor;
    galdris::detail::setUnixClock(&testClock);
    testNow = 1000;
    // Gives the index one entry, stamped 1000, so the byte comparisons below have real content and
    // the final list has an older item.
    ASSERT_TRUE(p.library.markLoaded("b.nam"));
    const auto bytes = rig.indexBytes();

    ASSERT_TRUE(p.stepLibrary(0, 1));
    ASSERT_TRUE(p.stepLibrary(1, 1));
    EXPECT_EQ(rig.indexBytes(), bytes) << "stepping does not touch the index";

    // Time moves on before the failed loads, so a wrongly written stamp would differ from the 1000
    // already there.
    testNow = 2000;
    EXPECT_FALSE(p.loadFromLibrary(0, "missing.nam"));
    EXPECT_EQ(p.notice, galdris::slotNotice::notInLibrary("missing.nam"));
    EXPECT_FALSE(p.loadFromLibrary(0, "box.wav")) << "a cabinet on the amp slot";
    // A name from outside never leaves the library folder.
    model_files::writeJson("escape.nam", model_files::identityNam());
    const auto escape = "../../models/escape.nam";
    // Proves that the relative path leads to a real file. The refusal below is then due to the
    // name leaving the folder and not to a missing file.
    ASSERT_TRUE(fs::exists(rig.folder() / escape));
    EXPECT_FALSE(p.loadFromLibrary(0, escape));
    EXPECT_EQ(p.notice, galdris::slotNotice::notInLibrary(escape));
    EXPECT_EQ(rig.indexBytes(), bytes) << "a failed load leaves the index";

    ASSERT_TRUE(p.loadFromLibrary(0, "a.nam"));
    // Newest first: "a.nam" at 2000, then "b.nam" at 1000. The entries reached by stepping were
    // played as well, but they are absent, which is why the size is 2.
    const auto recent = galdris::filterEntries(p.library.entries(), "recent", "");
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].fileName, "a.nam");
    EXPECT_EQ(recent[0].lastLoadedAt, 2000);
    EXPECT_EQ(recent[1].fileName, "b.nam");
    EXPECT_EQ(rig.playing(0), "a.nam");
    galdris::detail::setUnixClock(nullptr);
}

TEST(LibraryStepping, CanStepOnAWarmFiveThousandEntryLibrary)
{
    LibraryRig rig;
    auto& p = *rig.processor;
    for (int i = 0; i < 2500; ++i)
    {
        rig.capture("capture-" + std::to_string(i) + ".nam");
        rig.cabinet("cabinet-" + std::to_string(i) + ".wav");
    }
    ASSERT_EQ(p.library.entries().size(), 5000u); // warms the sidecars
    // Slot 3 can step only when slot 2 has an amp, so without this load the last round of the loop
    // would fail.
    ASSERT_TRUE(p.loadFromLibrary(2, "capture-7.nam"));

    // Its cost is measured in bench/galdris (LibrarySearchBench), not here.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(p.canStepLibrary(slot)) << slot;
}
} // namespace
