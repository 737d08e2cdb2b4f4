/*
 * Loads, refuses and clears model files in the processor's four slots and checks which models the
 * three chains then hold. Slots 0 and 1 are the amp and cabinet of the first chain, slots 2 and 3
 * those of the second player, which the second and third chains play. While slot 2 is empty, those
 * two chains hold copies of slots 0 and 1 instead. The tests compare model addresses to tell a
 * copy from a shared model, and follow the notice, the change counter and the count of file reads
 * to see what each call did.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris/models/LoadFile.h"
#include "galdris/models/LoadResult.h"
#include "galdris/SlotNotice.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using galdris::GaldrisProcessor;
using galdris_test::BlockRig;

juce::File fileOf(const std::filesystem::path& path) { return juce::File(juce::String(path.string())); }

// Each call writes the file anew under the same name, so a later call gives the same path again.
// The capture states no sample rate.
juce::File capture(const std::string& name = "identity.nam")
{
    return fileOf(model_files::writeJson(name, model_files::identityNam()));
}

juce::File cabinet(const std::string& name = "cabinet.wav")
{
    return fileOf(model_files::writeWav(name, { { 1.0f, 0.5f, 0.25f } }, 48000.0));
}

// Null stands for an empty place in the chain. The pointer is for looking at and comparing; the
// chain keeps the model.
const galdris::Model* amp(const galdris::ChainState& chain) { return chain.amp.current.load(); }
const galdris::Model* cab(const galdris::ChainState& chain) { return chain.cabinet.current.load(); }

TEST(Slot, ALoadReadsItsFileOnceAndTheOtherChainsPlayCopiesOfWhatItParsed)
{
    const struct
    {
        const char* what;
        int slot;
        // A function, so that the file is written when its case runs and not while the table is
        // built.
        std::function<juce::File()> file;
    } cases[] = {
        { "NAM capture into slot 0", 0, [] { return capture("once.nam"); } },
        { "AIDA-X capture into slot 0", 0,
          [] { return fileOf(model_files::writeJson("once.json", model_files::denseAida(0.5f))); } },
        { "cabinet into slot 1", 1, [] { return cabinet("once.wav"); } },
        { "second amp into slot 2", 2, [] { return capture("second.nam"); } },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so that no slot is still filled from the case before.
        BlockRig rig;
        auto& p = *rig.processor;
        rig.prepare(44100.0, 128);
        // The first player's other slots are loaded too: their copies must not be read again either.
        if (c.slot != 0)
        {
            ASSERT_TRUE(p.loadSlotFile(0, capture("beside.nam")));
        }
        if (c.slot != 1)
        {
            ASSERT_TRUE(p.loadSlotFile(1, cabinet("beside.wav")));
        }
        const auto file = c.file();

        // The counter runs on across loads and cases, so the test looks at the difference around
        // one call. The loads above and the writing of the file lie outside it.
        const auto before = galdris::detail::modelFileReads();
        ASSERT_TRUE(p.loadSlotFile(c.slot, file)) << c.what;
        EXPECT_EQ(galdris::detail::modelFileReads() - before, 1) << c.what;

        // Slots 0 and 1 play in the first chain and are copied into the second. Slot 2 plays in
        // the second chain and is copied into the third, so its pair is taken one chain further
        // on.
        const auto* played = c.slot == 1 ? cab(p.engine.first) : c.slot == 0 ? amp(p.engine.first) : amp(p.engine.second);
        const auto* copied = c.slot == 1 ? cab(p.engine.second) : c.slot == 0 ? amp(p.engine.second) : amp(p.engine.third);
        ASSERT_NE(copied, nullptr) << c.what;
        EXPECT_NE(copied, played) << c.what << ": a copy of its own";
        EXPECT_EQ(copied->info().name, played->info().name) << c.what;
        EXPECT_EQ(copied->info().hasLoudness, played->info().hasLoudness) << c.what;
        EXPECT_EQ(copied->info().loudnessDb, played->info().loudnessDb) << c.what;
        EXPECT_EQ(copied->info().loudnessMeasured, played->info().loudnessMeasured) << c.what;

        // Emptying the second amp refills the second chain from slots 0 and 1, still without a read.
        if (c.slot == 2)
        {
            // Slots 0 and 1 were both loaded above in this case, so there is an amp and a cabinet
            // to copy back.
            const auto refill = galdris::detail::modelFileReads();
            p.clearSlot(2);
            EXPECT_NE(amp(p.engine.second), nullptr);
            EXPECT_NE(cab(p.engine.second), nullptr);
            EXPECT_EQ(galdris::detail::modelFileReads(), refill);
        }
    }
}

TEST(Slot, AFileOfTheWrongKindOrAMissingFileIsRefusedAndTheSlotKeepsPlaying)
{
    BlockRig rig;
    auto& p = *rig.processor;
    ASSERT_TRUE(p.loadSlotFile(0, capture()));
    ASSERT_TRUE(p.loadSlotFile(1, cabinet()));
    const auto* playingAmp = amp(p.engine.first);
    const auto* playingCab = cab(p.engine.first);
    const auto* copiedCab = cab(p.engine.second);

    struct Case
    {
        int slot;
        juce::File file;
        juce::String notice;
    };
    const Case cases[] = {
        { 0, cabinet("other-cabinet.wav"), galdris::slotNotice::cabinetOnAmpSlot },
        { 1, capture("other.nam"), galdris::slotNotice::captureOnCabinetSlot },
        { 0, fileOf(model_files::folder() / "gone.nam"), galdris::loadMessage::fileMissing },
        { 3, cabinet("second-cabinet.wav"), galdris::slotNotice::chooseSecondAmpFirst },
    };
    for (const auto& c : cases)
    {
        // Every refusal counts once, as the new notice is a change to show, even though no chain
        // gets another model.
        const int before = p.changeCounter.load();
        EXPECT_FALSE(p.loadIntoSlot(c.file, c.slot)) << c.notice;
        EXPECT_EQ(p.notice, c.notice);
        EXPECT_EQ(p.noticeSlot, c.slot);
        EXPECT_EQ(p.changeCounter.load(), before + 1) << c.notice;
    }
    EXPECT_EQ(amp(p.engine.first), playingAmp);
    EXPECT_EQ(cab(p.engine.first), playingCab);
    // Calling capture() again yields the path of the file loaded at the start, which the slot must
    // still name after the refused files.
    EXPECT_EQ(p.slotPaths[0], capture().getFullPathName());
    EXPECT_TRUE(p.slotPaths[3].isEmpty());
    EXPECT_EQ(cab(p.engine.second), copiedCab) << "nothing went into slot 3";
}

TEST(Slot, ALoadIntoTheNoticesSlotClearsItWithoutACountAndEachHandOverCountsOnce)
{
    BlockRig rig;
    auto& p = *rig.processor;
    rig.prepare(44100.0, 128);
    // Leaves a notice about slot 0, which the next load into that slot has to clear.
    EXPECT_FALSE(p.loadIntoSlot(cabinet(), 0));

    int before = p.changeCounter.load();
    ASSERT_TRUE(p.loadIntoSlot(capture(), 0));
    EXPECT_TRUE(p.notice.isEmpty());
    EXPECT_EQ(p.changeCounter.load(), before + 1) << "one hand-over, no count for the cleared notice";
    EXPECT_EQ(amp(p.engine.first)->info().hostSampleRate, 44100.0) << "prepared at the chain's rate";

    before = p.changeCounter.load();
    // Loading into a slot hands over that slot's model alone; this call renews the copies for the
    // other chains. Slot 1 is empty here, yet its place still counts, hence 2 and not 1.
    p.refreshChain();
    EXPECT_EQ(p.changeCounter.load(), before + 2) << "the copies of the amp and the cabinet slot";

    // A notice about another slot stays.
    EXPECT_FALSE(p.loadIntoSlot(capture(), 1));
    ASSERT_TRUE(p.loadIntoSlot(capture("again.nam"), 0));
    EXPECT_EQ(p.notice, galdris::slotNotice::captureOnCabinetSlot);

    before = p.changeCounter.load();
    // Unlike a load, clearing counts the removed notice too and renews the copies itself: 1 for
    // the notice, 1 for the emptied slot and 2 for the copies make 4.
    p.clearSlot(1);
    EXPECT_TRUE(p.notice.isEmpty());
    EXPECT_EQ(p.changeCounter.load(), before + 1 + 1 + 2) << "notice, hand-over, two copies";
}

TEST(Slot, WithoutASecondAmpTheSecondChainPlaysSeparateCopiesOfTheFirst)
{
    BlockRig rig;
    auto& p = *rig.processor;
    ASSERT_TRUE(p.loadCapture(capture()));
    ASSERT_TRUE(p.loadCabinet(cabinet()));
    EXPECT_FALSE(p.engine.secondAmpLoaded.load());
    // Both chains need models of their own, as each of them processes audio separately.
    for (const auto* chain : { &p.engine.second, &p.engine.third })
    {
        ASSERT_NE(amp(*chain), nullptr);
        ASSERT_NE(cab(*chain), nullptr);
        EXPECT_NE(amp(*chain), amp(p.engine.first)) << "a model carries state: no sharing";
        EXPECT_EQ(cab(*chain)->info().format, "IR");
    }
    EXPECT_NE(amp(p.engine.second), amp(p.engine.third));
    EXPECT_TRUE(p.slotPaths[2].isEmpty()) << "copies are not slot files";
    // A flag and not a count: two loads have been made and it still reads 1.
    EXPECT_EQ(p.chainChanged.load(), 1);

    // A second amp plays without the first player's cabinet.
    ASSERT_TRUE(p.loadSlotFile(2, capture("second.nam")));
    EXPECT_TRUE(p.engine.secondAmpLoaded.load());
    EXPECT_EQ(cab(p.engine.second), nullptr);
    EXPECT_EQ(cab(p.engine.third), nullptr);
    // One file again serves two chains: the second plays what was loaded and the third a separate
    // copy.
    ASSERT_TRUE(p.loadSlotFile(3, cabinet("second.wav")));
    ASSERT_NE(cab(p.engine.second), nullptr);
    EXPECT_NE(cab(p.engine.second), cab(p.engine.third));

    // Clearing the second cabinet alone keeps the second amp.
    const auto* secondAmp = amp(p.engine.second);
    // With slot 2 still loaded, the emptied cabinet place stays empty; the cabinet of slot 1 does
    // not step in.
    p.clearSlot(3);
    EXPECT_EQ(amp(p.engine.second), secondAmp);
    EXPECT_EQ(cab(p.engine.second), nullptr);
    EXPECT_TRUE(p.slotPaths[3].isEmpty());

    // Clearing the second amp takes its cabinet along and brings the copies back.
    ASSERT_TRUE(p.loadSlotFile(3, cabinet("second.wav")));
    p.clearSlot(2);
    EXPECT_TRUE(p.slotPaths[2].isEmpty());
    EXPECT_TRUE(p.slotPaths[3].isEmpty());
    EXPECT_FALSE(p.engine.secondAmpLoaded.load());
    ASSERT_NE(amp(p.engine.second), nullptr);
    EXPECT_NE(amp(p.engine.second), secondAmp);
    ASSERT_NE(cab(p.engine.second), nullptr);
    // The name tells the two cabinets apart: "second.wav" here would mean that slot 3 had survived
    // the clearing of slot 2.
    EXPECT_EQ(cab(p.engine.second)->info().name, "cabinet.wav") << "the copy of slot 1";
    EXPECT_NE(cab(p.engine.third), nullptr);

    // The copies go with their source: with slots 0 and 2 empty, no chain has an amp left.
    p.clearSlot(0);
    EXPECT_EQ(amp(p.engine.first), nullptr);
    EXPECT_EQ(amp(p.engine.second), nullptr);
    EXPECT_EQ(amp(p.engine.third), nullptr);
    EXPECT_TRUE(p.slotPaths[0].isEmpty());
}

TEST(Slot, LibraryNamesLoadFromTheLibraryFolderAndAByPathLoadForgetsTheName)
{
    BlockRig rig;
    auto& p = *rig.processor;
    ASSERT_TRUE(rig.folders.library.createDirectory());
    // Two dots inside a name are allowed, so the check for bare names cannot simply refuse any
    // name that contains "..". The path "../identity.nam" below must still be refused.
    ASSERT_TRUE(capture("Lead..v2.nam").copyFileTo(rig.folders.library.getChildFile("Lead..v2.nam")));

    const int before = p.changeCounter.load();
    EXPECT_FALSE(p.loadCaptureByName("Crunch.nam"));
    EXPECT_EQ(p.notice, galdris::slotNotice::notInLibrary("Crunch.nam"));
    EXPECT_EQ(p.notice, "\"Crunch.nam\" is not in the library");
    EXPECT_EQ(p.changeCounter.load(), before + 1);
    EXPECT_FALSE(p.loadCaptureByName("../identity.nam")) << "only bare names";
    EXPECT_EQ(amp(p.engine.first), nullptr);

    ASSERT_TRUE(p.loadCaptureByName("Lead..v2.nam"));
    EXPECT_EQ(p.slotNames[0], "Lead..v2.nam");
    EXPECT_EQ(p.slotPaths[0], rig.folders.library.getChildFile("Lead..v2.nam").getFullPathName());
    EXPECT_TRUE(p.notice.isEmpty());

    // The slot now holds a file from outside the library, so keeping the old name would point to
    // the wrong capture.
    ASSERT_TRUE(p.loadSlotFile(0, capture()));
    EXPECT_TRUE(p.slotNames[0].isEmpty());

    // The file is in the library but is of the wrong kind for slot 1, so the name is found and the
    // load still fails. A failed load must not leave its name in the slot.
    EXPECT_FALSE(p.loadCabinetByName("Lead..v2.nam"));
    EXPECT_EQ(p.notice, galdris::slotNotice::captureOnCabinetSlot);
    EXPECT_TRUE(p.slotNames[1].isEmpty());
}

TEST(Slot, TheAsynchronousUpdateMeasuresAChangedChainAndRePlansTheLatency)
{
    BlockRig rig(1);
    auto& p = *rig.processor;
    // A 44.1 kHz cabinet on a 48 kHz chain runs behind a rate converter.
    const auto slowCabinet = fileOf(model_files::writeWav("cab44.wav", { { 1.0f, 0.5f } }, 44100.0));
    rig.prepare(48000.0, 256);
    const int generation = p.measurementGeneration();
    ASSERT_TRUE(p.loadSlotFile(0, capture()));
    ASSERT_TRUE(p.loadSlotFile(1, slowCabinet));
    const int cabinetLatency = cab(p.engine.first)->latencySamples();
    EXPECT_GT(cabinetLatency, 0);
    // The latency is already right when the load returns, before the message loop has run. The amp
    // adds nothing, so the total is the cabinet's share alone.
    EXPECT_EQ(p.getLatencySamples(), cabinetLatency);
    EXPECT_EQ(p.chainChanged.load(), 1);

    // Lets the pending update run: it takes the flag back to 0 and asks for a measurement. Without
    // this the checks below would see the state before the update.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(p.chainChanged.load(), 0);
    EXPECT_EQ(p.measurementGeneration(), generation + 1) << "one request for both loads";
    EXPECT_EQ(p.getLatencySamples(), cabinetLatency);
}
} // namespace
