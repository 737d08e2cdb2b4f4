// The face's test and screenshot variables: what they do at construction and on the timer.
#include "galdris/SlotNotice.h"
#include "galdris_ui/face/FaceHooks.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/galdris_ui/presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using galdris_ui::Face;
using galdris_ui::PresetPanel;
using galdris_ui_test::PedalRig;
using galdris_ui_test::ScopedVariable;

using Variables = std::vector<std::pair<const char*, std::string>>;

// Sets the variables for one scope; every face variable not named stays unset.
class Environment
{
public:
    // Each variable is held by its own heap object, so growing the vector moves pointers and never
    // a ScopedVariable. All of them end together with this object.
    explicit Environment(const Variables& variables)
    {
        for (const auto& [name, value] : variables)
            set.push_back(std::make_unique<ScopedVariable>(name, value.c_str()));
    }

private:
    std::vector<std::unique_ptr<ScopedVariable>> set;
};

std::string pathOf(const juce::File& file) { return file.getFullPathName().toStdString(); }

// Capture and cabinet files on disk, and the same kinds imported into the library by name.
struct HookRig : PedalRig
{
    // Writes two captures and two cabinets under different file names, because the library cases
    // look entries up by those names. The checks are EXPECT, since a fatal ASSERT cannot be used
    // in a constructor. Clearing chainChanged at the end keeps the set-up out of later counts.
    HookRig()
    {
        amp = galdris_ui_test::writeCapture("hook-amp.nam", "Plexi", "amp");
        ampB = galdris_ui_test::writeCapture("hook-ampb.nam", "Twin", "amp");
        cab = galdris_ui_test::writeCabinet("hook-cab.wav");
        cabB = galdris_ui_test::writeCabinet("hook-cabb.wav");
        for (const auto& file : { amp, ampB, cab, cabB })
            EXPECT_TRUE(processor.library.importFile(file.getFullPathName().toStdString(), {}).ok);
        processor.chainChanged = 0;
    }

    // The cabinet is not tried when the capture fails, so false can mean that neither slot was
    // filled.
    bool loadCaptureAndCabinet() { return processor.loadSlotFile(0, amp) && processor.loadSlotFile(1, cab); }

    juce::File amp, ampB, cab, cabB;
};

// One row of the start-up table. "before" runs when the rig and its variables exist but the face
// does not; "check" runs on the finished face and gets the number of processor changes made while
// it was built. An empty "before" is skipped.
struct StartCase
{
    const char* what;
    Variables variables;
    std::function<void(HookRig&)> before;
    std::function<void(HookRig&, Face&, int changesMade)> check;
};

// Each row gets a new rig and a new face, and no tick is run, so everything checked here must
// already be in place when the Face constructor returns.
TEST(FaceHooks, TheStartUpVariablesPutTheFaceIntoTheirState)
{
    const auto missing = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("no-such-capture.nam");
    // Rows that need a path from the rig name their variable with an empty value, because the file
    // exists only once the rig is built. Their "before" then writes the real path with setenv,
    // while Environment already holds the name for the scope.
    const std::vector<StartCase> cases = {
        { "AMP and CAB load slots 0 and 1", { { "TOVREL_GALDRIS_AMP", "" }, { "TOVREL_GALDRIS_CAB", "" } },
          [](HookRig& r)
          {
              setenv("TOVREL_GALDRIS_AMP", pathOf(r.amp).c_str(), 1);
              setenv("TOVREL_GALDRIS_CAB", pathOf(r.cab).c_str(), 1);
          },
          [](HookRig& r, Face& face, int)
          {
              EXPECT_EQ(r.processor.slotPaths[0], r.amp.getFullPathName());
              EXPECT_EQ(r.processor.slotPaths[1], r.cab.getFullPathName());
              EXPECT_TRUE(face.captureInfo().ampLoaded);
              EXPECT_TRUE(face.captureInfo().cabLoaded);
              EXPECT_TRUE(face.getKnob(0).isEnabled()) << "the plates were synchronised after the loads";
          } },
        { "AMP_B loads slot 2 and rebuilds the chain", { { "TOVREL_GALDRIS_AMP_B", "" } },
          [](HookRig& r) { setenv("TOVREL_GALDRIS_AMP_B", pathOf(r.ampB).c_str(), 1); },
          [](HookRig& r, Face&, int)
          {
              EXPECT_EQ(r.processor.slotPaths[2], r.ampB.getFullPathName());
              EXPECT_TRUE(r.processor.engine.secondAmpLoaded.load());
              EXPECT_EQ(r.processor.chainChanged.load(), 1);
          } },
        { "CAB_B loads slot 3 with a second amp", { { "TOVREL_GALDRIS_AMP_B", "" }, { "TOVREL_GALDRIS_CAB_B", "" } },
          [](HookRig& r)
          {
              setenv("TOVREL_GALDRIS_AMP_B", pathOf(r.ampB).c_str(), 1);
              setenv("TOVREL_GALDRIS_CAB_B", pathOf(r.cabB).c_str(), 1);
          },
          [](HookRig& r, Face& face, int)
          {
              // This passes only if slot 2 is filled before slot 3: the next row shows that a
              // second cabinet is refused while there is no second amp.
              EXPECT_EQ(r.processor.slotPaths[3], r.cabB.getFullPathName());
              EXPECT_TRUE(face.captureInfo().cabBLoaded);
          } },
        { "CAB_B alone fails and its notice shows on its plate", { { "TOVREL_GALDRIS_CAB_B", "" } },
          [](HookRig& r) { setenv("TOVREL_GALDRIS_CAB_B", pathOf(r.cabB).c_str(), 1); },
          [](HookRig& r, Face& face, int)
          {
              EXPECT_TRUE(r.processor.slotPaths[3].isEmpty());
              EXPECT_EQ(face.getPlate(3).notice, juce::String(galdris::slotNotice::chooseSecondAmpFirst));
              // A refused load must not count as a change of the chain.
              EXPECT_EQ(r.processor.chainChanged.load(), 0);
          } },
        { "a missing AMP file leaves its notice on plate 0", { { "TOVREL_GALDRIS_AMP", pathOf(missing) } }, {},
          [](HookRig& r, Face& face, int)
          {
              EXPECT_FALSE(face.captureInfo().ampLoaded);
              EXPECT_TRUE(face.getPlate(0).notice.isNotEmpty());
              EXPECT_EQ(face.getPlate(0).notice, r.processor.notice);
          } },
        { "SECOND amps gives Two amps", { { "TOVREL_GALDRIS_SECOND", "amps" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_EQ(r.plain("second"), 1.0f); } },
        { "SECOND Amps gives Two players", { { "TOVREL_GALDRIS_SECOND", "Amps" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_EQ(r.plain("second"), 2.0f); } },
        { "SECOND empty gives Two players", { { "TOVREL_GALDRIS_SECOND", "" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_EQ(r.plain("second"), 2.0f); } },
        { "HAND 3.5", { { "TOVREL_GALDRIS_HAND", "3.5" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_NEAR(r.plain("hand"), 3.5f, 1e-4f); } },
        { "HAND nan counts as 0", { { "TOVREL_GALDRIS_HAND", "nan" } }, [](HookRig& r) { r.setPlain("hand", 5.0f); },
          [](HookRig& r, Face&, int)
          {
              // The parameter stood at 5 before the face was built, so ending at 0 proves that nan
              // was turned into a value and written, not skipped.
              EXPECT_FALSE(std::isnan(r.parameter("hand").getValue()));
              EXPECT_NEAR(r.plain("hand"), 0.0f, 1e-4f);
          } },
        { "HAND inf is clamped by the range", { { "TOVREL_GALDRIS_HAND", "inf" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_NEAR(r.plain("hand"), 12.0f, 1e-4f); } },
        { "PICKUP 35 gives 0.35", { { "TOVREL_GALDRIS_PICKUP", "35" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_NEAR(r.plain("pickup"), 0.35f, 1e-4f); } },
        { "PICKUP nan counts as 0", { { "TOVREL_GALDRIS_PICKUP", "NaN" } }, [](HookRig& r) { r.setPlain("pickup", 0.5f); },
          [](HookRig& r, Face&, int) { EXPECT_NEAR(r.plain("pickup"), 0.0f, 1e-4f); } },
        { "AUTO 150 gives 1", { { "TOVREL_GALDRIS_AUTO", "150" } }, {},
          [](HookRig& r, Face&, int) { EXPECT_EQ(r.parameter("auto").getValue(), 1.0f); } },
        { "AUTO -5 gives 0", { { "TOVREL_GALDRIS_AUTO", "-5" } }, [](HookRig& r) { r.setPlain("auto", 0.5f); },
          [](HookRig& r, Face&, int) { EXPECT_EQ(r.parameter("auto").getValue(), 0.0f); } },
        { "AUTO nan counts as 0", { { "TOVREL_GALDRIS_AUTO", "nan" } }, [](HookRig& r) { r.setPlain("auto", 0.5f); },
          [](HookRig& r, Face&, int) { EXPECT_EQ(r.parameter("auto").getValue(), 0.0f); } },
        { "the _NAME forms load library entries",
          { { "TOVREL_GALDRIS_AMP_NAME", "hook-amp.nam" },
            { "TOVREL_GALDRIS_CAB_NAME", "hook-cab.wav" },
            { "TOVREL_GALDRIS_AMP_B_NAME", "hook-ampb.nam" },
            { "TOVREL_GALDRIS_CAB_B_NAME", "hook-cabb.wav" } },
          {},
          [](HookRig& r, Face& face, int)
          {
              // The position in this list is the slot number, which the loop below uses for both
              // arrays.
              const char* names[] = { "hook-amp.nam", "hook-cab.wav", "hook-ampb.nam", "hook-cabb.wav" };
              for (size_t s = 0; s < 4; ++s)
                  EXPECT_EQ(r.processor.slotNames[s], juce::String(names[s])) << "slot " << s;
              EXPECT_TRUE(r.processor.engine.secondAmpLoaded.load());
              // Four slots are loaded but the chain is reported as changed once, so the loads for
              // the second player are gathered into one change.
              EXPECT_EQ(r.processor.chainChanged.load(), 1);
              EXPECT_TRUE(face.captureInfo().cabBLoaded);
          } },
        { "a name not in the library leaves its notice", { { "TOVREL_GALDRIS_AMP_B_NAME", "nothing.nam" } }, {},
          [](HookRig& r, Face& face, int)
          {
              EXPECT_TRUE(r.processor.slotPaths[2].isEmpty());
              EXPECT_EQ(face.getPlate(2).notice, galdris::slotNotice::notInLibrary("nothing.nam"));
              EXPECT_EQ(r.processor.chainChanged.load(), 0);
          } },
        { "PRESET_SAVE A|B saves both with one state and leaves B current", { { "TOVREL_GALDRIS_PRESET_SAVE", "A|B" } },
          [](HookRig& r) { r.setPlain("input", 3.0f); },
          [](HookRig& r, Face& face, int changesMade)
          {
              const auto& entries = r.processor.presets.entries;
              // A failed ASSERT leaves only this lambda, so the table goes on with its next row.
              // The size check after it guards the indexing of entries[0] and entries[1].
              ASSERT_EQ(galdris_ui_test::storedNames(r), juce::StringArray({ "A", "B" }));
              ASSERT_EQ(entries.size(), 2u);
              // isEquivalentTo compares the contents of the two trees; the == operator would ask
              // whether both refer to the same tree.
              EXPECT_TRUE(entries[0].state.isEquivalentTo(entries[1].state));
              EXPECT_EQ(r.processor.currentPreset, "B");
              // One change for each of the two saves, counted from just before the face was built.
              EXPECT_EQ(changesMade, 2);
              EXPECT_EQ(face.getPresetBox().getText(), "B");
          } },
        { "PRESET loads a preset", { { "TOVREL_GALDRIS_PRESET", "Crunch" } },
          [](HookRig& r) { galdris_ui_test::writePresets(r, { "Clean", "Crunch" }); },
          [](HookRig& r, Face& face, int)
          {
              EXPECT_EQ(r.processor.currentPreset, "Crunch");
              EXPECT_NEAR(r.plain("input"), 0.2f, 1e-4f);
              EXPECT_EQ(face.getPresetBox().getText(), "Crunch");
          } },
        { "TRAY cab opens the tray on slot 1", { { "TOVREL_GALDRIS_TRAY", "cab" } }, {},
          [](HookRig&, Face& face, int)
          {
              EXPECT_TRUE(face.getTray().isVisible());
              EXPECT_EQ(face.getTray().currentSlot(), 1);
          } },
        { "TRAY cabb opens the tray on slot 3", { { "TOVREL_GALDRIS_TRAY", "cabb" } }, {},
          [](HookRig&, Face& face, int) { EXPECT_EQ(face.getTray().currentSlot(), 3); } },
        { "TRAY x opens the tray on slot 0", { { "TOVREL_GALDRIS_TRAY", "x" } },
          [](HookRig&) {},
          [](HookRig&, Face& face, int)
          {
              // A word that names no slot still opens the tray, on slot 0, so a wrong value does
              // not leave it closed.
              EXPECT_TRUE(face.getTray().isVisible());
              EXPECT_EQ(face.getTray().currentSlot(), 0);
          } },
        { "TRAY_CLOSE with TRAY closes it again", { { "TOVREL_GALDRIS_TRAY", "ampb" }, { "TOVREL_GALDRIS_TRAY_CLOSE", "" } },
          {},
          [](HookRig&, Face& face, int)
          {
              EXPECT_FALSE(face.getTray().isVisible());
              // The slot stays at 2 after closing, which shows that the tray was really opened on
              // "ampb" first and then closed, not left alone.
              EXPECT_EQ(face.getTray().currentSlot(), 2);
          } },
        { "TRAY_CLOSE alone does nothing", { { "TOVREL_GALDRIS_TRAY_CLOSE", "1" } }, {},
          [](HookRig&, Face& face, int) { EXPECT_FALSE(face.getTray().isVisible()); } },
        { "MENU shows the card in front", { { "TOVREL_GALDRIS_MENU", "" } }, {},
          [](HookRig&, Face& face, int)
          {
              auto* card = face.getSecondCard();
              ASSERT_NE(card, nullptr);
              EXPECT_TRUE(card->isVisible());
              EXPECT_EQ(face.getIndexOfChildComponent(card), face.getNumChildComponents() - 1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The order matters: the rig makes the files, the environment sets the variables, "before"
        // completes them, and only then is the face built, because its constructor acts on them.
        HookRig rig;
        const Environment environment(c.variables);
        if (c.before)
            c.before(rig);
        // "before" may have written presets or moved parameters, so both counters are taken here,
        // and the checks see only what the face itself did.
        rig.processor.chainChanged = 0;
        const int changes = rig.processor.changeCounter.load();
        Face face(rig.processor, {});
        c.check(rig, face, rig.processor.changeCounter.load() - changes);
    }
}

// The tray's close callback is the face's repaint: one more repaint is recorded.
TEST(FaceHooks, ClosingTheTrayAtOnceRunsItsCloseCallback)
{
    HookRig rig;
    // Builds and drops a face for each call and returns how many repaints it recorded. A null
    // value stands for the run in which the closing variable is not set.
    const auto repaints = [&rig](bool close)
    {
        const ScopedVariable tray("TOVREL_GALDRIS_TRAY", "cab");
        const ScopedVariable closing("TOVREL_GALDRIS_TRAY_CLOSE", close ? "" : nullptr);
        Face face(rig.processor, {});
        return face.lastTickRepaints().size();
    };
    // Comparing two runs leaves out the repaints that opening the tray records by itself, so the
    // difference is the callback alone.
    EXPECT_EQ(repaints(true), repaints(false) + 1);
}

// A face under the timer variables, with its preset menu caught instead of opened.
struct TimerRig : HookRig
{
    // The variables are set in the initialiser list and the face is built in the body, so the face
    // finds them at construction. The seam captures this rig's address, so a rig must stay where
    // it was built.
    explicit TimerRig(const Variables& variables) : environment(variables)
    {
        face = std::make_unique<Face>(processor, galdris_ui::Skin {});
        face->setVisible(true);
        face->setPresetMenuSeamForTesting([this](Face::PresetMenu& menu)
        {
            ++menusShown;
            menuItems = menu.menu.getNumItems();
        });
    }

    // Declared before the face, so it is destroyed after it: the variables stay set for the face's
    // whole life.
    Environment environment;
    std::unique_ptr<Face> face;
    int menusShown = 0;
    int menuItems = 0;
};

// A temporary snapshot folder inside this process's HOME.
struct SnapshotFolder
{
    // The random name keeps folders of different tests apart, and the destructor removes the
    // folder with whatever pictures were written into it. Declare it before the rig that uses it,
    // so that the rig ends first.
    SnapshotFolder() : folder(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("shots-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~SnapshotFolder() { folder.deleteRecursively(); }
    std::string path() const { return pathOf(folder); }
    juce::File folder;
};

TEST(FaceHooks, ThePresetHooksRunOnceOnTheHookTick)
{
    SnapshotFolder shots;
    // "tick" is the tick on which the hooks must run. Without a folder it is 2, whatever TICKS
    // says. With a folder it is the larger of 3 and TICKS: 1 still gives 3, and 5 gives 5.
    const struct
    {
        const char* what;
        Variables extra;
        int tick;
    } cases[] = {
        { "without a snapshot folder", {}, 2 },
        { "with a folder", { { "TOVREL_SNAPSHOT_DIR", shots.path() } }, 3 },
        { "with a folder and TICKS 1", { { "TOVREL_SNAPSHOT_DIR", shots.path() }, { "TOVREL_SNAPSHOT_TICKS", "1" } }, 3 },
        { "with a folder and TICKS 5", { { "TOVREL_SNAPSHOT_DIR", shots.path() }, { "TOVREL_SNAPSHOT_TICKS", "5" } }, 5 },
        { "TICKS without a folder", { { "TOVREL_SNAPSHOT_TICKS", "5" } }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto variables = c.extra;
        variables.push_back({ "TOVREL_GALDRIS_PRESET_MENU", "" });
        variables.push_back({ "TOVREL_GALDRIS_PRESET_PANEL", "" });
        TimerRig rig(variables);
        auto& panel = rig.face->getPresetPanel();
        // Runs all ticks before the expected one, for example ticks 1 and 2 when it is 3, so hooks
        // that run too early fail here and late ones fail after the next tick.
        for (int tick = 1; tick < c.tick; ++tick)
            rig.face->tickForTesting();
        EXPECT_EQ(rig.menusShown, 0);
        EXPECT_FALSE(panel.isVisible());

        rig.face->tickForTesting();
        EXPECT_EQ(rig.menusShown, 1);
        EXPECT_GT(rig.menuItems, 0);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.kind(), PresetPanel::Kind::save);

        // The panel is closed by hand so that a second run of the hook would show it again. Six
        // more ticks pass the largest tick number in the table.
        panel.close();
        for (int tick = 0; tick < 6; ++tick)
            rig.face->tickForTesting();
        EXPECT_EQ(rig.menusShown, 1) << "once per face";
        EXPECT_FALSE(panel.isVisible());
    }
}

TEST(FaceHooks, ThePanelVariableChoosesTheCard)
{
    // Only the exact words "rename" and "delete" choose their cards. Everything else, including
    // the empty value and "Rename" with a capital, gives the save card.
    const struct
    {
        const char* value;
        PresetPanel::Kind kind;
    } cases[] = {
        { "rename", PresetPanel::Kind::rename }, { "delete", PresetPanel::Kind::remove }, { "x", PresetPanel::Kind::save },
        { "", PresetPanel::Kind::save },         { "Rename", PresetPanel::Kind::save },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // PRESET_SAVE stores "Crunch" and leaves it current during construction, so the rename and
        // delete cards have a preset to work on.
        TimerRig rig({ { "TOVREL_GALDRIS_PRESET_PANEL", c.value }, { "TOVREL_GALDRIS_PRESET_SAVE", "Crunch" } });
        // Two ticks, because without a snapshot folder the preset hooks run on the second.
        rig.face->tickForTesting();
        rig.face->tickForTesting();
        EXPECT_EQ(rig.menusShown, 0) << "no menu without its variable";
        EXPECT_TRUE(rig.face->getPresetPanel().isVisible());
        EXPECT_EQ(rig.face->getPresetPanel().kind(), c.kind);
    }
}

TEST(FaceHooks, ForcedSwitchesHoldWithoutAFolderAndApplyOnceWithOne)
{
    SnapshotFolder shots;
    for (const bool folder : { false, true })
    {
        SCOPED_TRACE(folder ? "with a snapshot folder" : "without one");
        // The list mixes a space after a comma, an id called "nothing" and "gate" with no value,
        // to show that the other items still take effect.
        Variables variables { { "TOVREL_GALDRIS_SWITCHES", "ampon=0, cabon=1,nothing=1,gate" } };
        if (folder)
            variables.push_back({ "TOVREL_SNAPSHOT_DIR", shots.path() });
        TimerRig rig(variables);
        ASSERT_TRUE(rig.loadCaptureAndCabinet());
        // Both parameters are first set to the opposite of what the list asks, so finding 1 and 0
        // after the tick proves that the hook wrote them.
        rig.parameter("cabon").setValueNotifyingHost(0.0f);
        rig.parameter("gate").setValueNotifyingHost(1.0f);
        const int begins = rig.gestures.begins;

        rig.face->tickForTesting();
        EXPECT_EQ(rig.parameter("ampon").getValue(), 0.0f);
        EXPECT_EQ(rig.parameter("cabon").getValue(), 1.0f);
        EXPECT_EQ(rig.parameter("gate").getValue(), 0.0f) << "an item without a value reads 0";
        EXPECT_EQ(rig.gestures.begins, begins) << "no gesture";
        EXPECT_FALSE(rig.face->getPlate(0).on) << "the plates were synchronised";

        // The value is turned back as a host would do it. Without a folder the next tick forces it
        // to 0 again; with one the list has already been applied, and the 1 stays.
        rig.parameter("ampon").setValueNotifyingHost(1.0f);
        rig.face->tickForTesting();
        EXPECT_EQ(rig.parameter("ampon").getValue(), folder ? 1.0f : 0.0f);
    }
}

TEST(FaceHooks, TheCabinetGoesOffOnItsTickBeforeTheSnapshot)
{
    {
        // The inner scope ends the first rig before the second is built, so the folder variable no
        // longer applies to "held".
        SnapshotFolder shots;
        TimerRig rig({ { "TOVREL_SNAPSHOT_DIR", shots.path() }, { "TOVREL_GALDRIS_CABOFF_AT", "2" } });
        ASSERT_TRUE(rig.loadCaptureAndCabinet());
        const auto picture = shots.folder.getChildFile("galdris.png");

        rig.face->tickForTesting();
        EXPECT_EQ(rig.parameter("cabon").getValue(), 1.0f);
        rig.face->tickForTesting();
        EXPECT_EQ(rig.parameter("cabon").getValue(), 0.0f);
        EXPECT_FALSE(rig.face->getPlate(1).on);
        // The cabinet goes off on tick 2 and the picture follows on tick 3, so the snapshot shows
        // the face with its cabinet already off.
        EXPECT_FALSE(picture.exists());
        rig.face->tickForTesting();
        EXPECT_TRUE(picture.existsAsFile());
    }

    // Without a folder the counter stays 0: a tick number of 1 holds the cabinet off.
    TimerRig held(Variables { { "TOVREL_GALDRIS_CABOFF_AT", "1" } });
    for (int tick = 0; tick < 3; ++tick)
    {
        // Turned on again before each tick, so reading 0 three times shows that the hook writes on
        // every tick and not once.
        held.parameter("cabon").setValueNotifyingHost(1.0f);
        held.face->tickForTesting();
        EXPECT_EQ(held.parameter("cabon").getValue(), 0.0f);
    }
}

TEST(FaceHooks, TheSnapshotIsWrittenOnceAtScaleTwoAndAsksToQuit)
{
    SnapshotFolder shots;
    TimerRig rig({ { "TOVREL_SNAPSHOT_DIR", shots.path() } });
    // At scale two, 404 x 800 must give a picture of 808 x 1600.
    rig.face->setSize(404, 800);
    const auto picture = shots.folder.getChildFile("galdris.png");
    for (int tick = 1; tick <= 2; ++tick)
        rig.face->tickForTesting();
    EXPECT_FALSE(picture.exists());
    EXPECT_EQ(rig.face->quitRequestsForTesting(), 0);

    rig.face->tickForTesting();
    const auto image = juce::ImageFileFormat::loadFrom(picture);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 808);
    EXPECT_EQ(image.getHeight(), 1600);
    EXPECT_EQ(rig.face->quitRequestsForTesting(), 1) << "recorded; a test has no application to quit";
    EXPECT_EQ(juce::JUCEApplicationBase::getInstance(), nullptr);

    // With the first picture gone, a second write on any of the next five ticks would bring the
    // file back.
    ASSERT_TRUE(picture.deleteFile());
    for (int tick = 0; tick < 5; ++tick)
        rig.face->tickForTesting();
    EXPECT_FALSE(picture.exists()) << "written once";
    EXPECT_EQ(rig.face->quitRequestsForTesting(), 1);
}

TEST(FaceHooks, TheSnapshotNameStaysInsideItsFolderAndReplacesAnOldFile)
{
    // A name with a forward slash or a backslash falls back to the default "galdris". The name
    // ".." holds neither, so it is used as it is, and with ".png" added it becomes the plain file
    // name "...png".
    const struct
    {
        const char* name; // null: unset
        const char* file;
    } cases[] = {
        { nullptr, "galdris.png" }, { "tray", "tray.png" }, { "../x", "galdris.png" },
        { "a\\b", "galdris.png" }, { "/tmp/x", "galdris.png" }, { "..", "...png" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "unset");
        SnapshotFolder shots;
        // This is where "../x" would land if the name were joined to the folder unchecked; its
        // text must be the same afterwards.
        const auto outside = shots.folder.getSiblingFile("x.png");
        ASSERT_TRUE(outside.replaceWithText("not a picture"));
        const auto expected = shots.folder.getChildFile(c.file);
        // The old file is plain text, so an image that loads from the same path proves that it was
        // replaced.
        ASSERT_TRUE(expected.replaceWithText("an old picture"));
        Variables variables { { "TOVREL_SNAPSHOT_DIR", shots.path() } };
        if (c.name != nullptr)
            variables.push_back({ "TOVREL_SNAPSHOT_NAME", c.name });
        TimerRig rig(variables);
        for (int tick = 0; tick < 3; ++tick)
            rig.face->tickForTesting();
        EXPECT_TRUE(juce::ImageFileFormat::loadFrom(expected).isValid()) << "the old file was replaced";
        // One entry means that no second picture and no temporary file were left beside the
        // expected one.
        EXPECT_EQ(shots.folder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1);
        EXPECT_EQ(outside.loadFileAsString(), "not a picture");
        outside.deleteFile();
    }
}

TEST(FaceHooks, AFolderThatCannotBeWrittenGetsNothingButTheQuitStillFollows)
{
    SnapshotFolder shots;
    // A regular file stands where the snapshot folder's parent should be, so the folder can be
    // neither found nor created.
    const auto regular = shots.folder.getChildFile("plain-file");
    ASSERT_TRUE(regular.replaceWithText("x"));
    TimerRig rig({ { "TOVREL_SNAPSHOT_DIR", pathOf(regular.getChildFile("inside")) } });
    for (int tick = 0; tick < 3; ++tick)
        rig.face->tickForTesting();
    // The quit request must not depend on a successful write, or a run that waits for the picture
    // would never end.
    EXPECT_EQ(rig.face->quitRequestsForTesting(), 1);
    EXPECT_EQ(regular.loadFileAsString(), "x");
    EXPECT_EQ(shots.folder.findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1);
}

// How the hooks read their values, for the edges the face's cases above do not reach.
TEST(FaceHooks, ValuesReadAsTheirRulesSay)
{
    using namespace galdris_ui::faceHooks;
    // Both nan and text that is no number read as 0, and a leading space is skipped.
    EXPECT_EQ(number("nan"), 0.0);
    EXPECT_EQ(number("abc"), 0.0);
    EXPECT_EQ(number(" 2.5"), 2.5);
    // Items keep the order of the text, and spaces around an id are dropped. A value other than 0
    // becomes 1, so 7 and -1 both give 1. In "cabon=a=1" the id ends at the first equals sign and
    // the rest, "a=1", is no number and gives 0. An empty text gives no items.
    const struct
    {
        const char* text;
        std::vector<std::pair<const char*, float>> items;
    } switchCases[] = {
        { "ampon=0, cabon=1", { { "ampon", 0.0f }, { "cabon", 1.0f } } },
        { " cabon = 7 ,ampon=-1", { { "cabon", 1.0f }, { "ampon", 1.0f } } },
        { "cabon=a=1", { { "cabon", 0.0f } } },
        { "cabon", { { "cabon", 0.0f } } },
        { "", {} },
    };
    for (const auto& c : switchCases)
    {
        SCOPED_TRACE(c.text);
        const auto items = forcedSwitches(c.text);
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ(items[i].id, juce::String(c.items[i].first));
            EXPECT_EQ(items[i].value, c.items[i].second);
        }
    }
    // An unset variable and one that is no number both give the default of 3, while 12 is taken as
    // it stands.
    EXPECT_EQ(snapshotTick(std::nullopt), 3);
    EXPECT_EQ(snapshotTick(juce::String("abc")), 3);
    EXPECT_EQ(snapshotTick(juce::String("12")), 12);
}
} // namespace
