/*
 * User presets are saved, loaded, renamed and deleted through the processor, and the results are
 * checked both in memory and in the preset file. A second processor built on the same temporary
 * folders stands for a restart or another open instance, since it knows only what reached the
 * file. Failed writes are forced by putting a folder with content where a file should go. The
 * change counter is read before an action and compared afterwards; a failed save must leave it
 * alone. Captures come from the rig's library folder, so they have to be written there before they
 * are loaded by name.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris/SlotNotice.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using galdris::GaldrisProcessor;
using galdris_test::BlockRig;
using galdris_test::setPlain;

fs::path pathOf(const juce::File& file) { return fs::path(file.getFullPathName().toStdString()); }

// Writes an identity capture and returns its path. The stream is a temporary that closes at the
// end of its statement, so the file is complete on return.
fs::path writeCapture(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << model_files::identityNam().dump();
    return folder / name;
}

// Reads the value in plain units, the counterpart of setPlain, and not the normalised 0 to 1.
float plain(GaldrisProcessor& p, const char* id) { return p.parameters.getRawParameterValue(id)->load(); }

std::string bytesOf(const juce::File& file)
{
    std::ifstream in(pathOf(file), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GaldrisPresets, APresetKeepsTheEngagedSwitchAndTellsWhenThePedalLeavesIt)
{
    BlockRig rig;
    auto& p = *rig.processor;
    const auto library = pathOf(rig.folders.library);
    writeCapture(library, "Lead.nam");
    writeCapture(library, "Other.nam");
    ASSERT_TRUE(p.loadCaptureByName("Lead.nam"));
    setPlain(p, "engaged", 1.0f);
    setPlain(p, "input", 0.7f);
    EXPECT_FALSE(p.presetUnchanged()) << "no preset is current";

    const int changes = p.changeCounter.load();
    ASSERT_EQ(p.saveUserPreset("Lead"), "Lead");
    EXPECT_EQ(p.currentPreset, "Lead");
    EXPECT_GT(p.changeCounter.load(), changes);
    EXPECT_TRUE(p.presetUnchanged());

    // The preset was saved with the pedal engaged. Switching off before the load shows that the
    // stored 1 is not brought back.
    setPlain(p, "engaged", 0.0f);
    setPlain(p, "input", 0.2f);
    ASSERT_TRUE(p.loadUserPreset("Lead"));
    EXPECT_EQ(plain(p, "engaged"), 0.0f) << "loading leaves the pedal bypassed";
    EXPECT_FLOAT_EQ(plain(p, "input"), 0.7f);
    EXPECT_EQ(p.currentPreset, "Lead");
    EXPECT_TRUE(p.presetUnchanged()) << "the engaged switch is not compared";

    setPlain(p, "input", 0.3f);
    EXPECT_FALSE(p.presetUnchanged()) << "a turned knob";
    // Turning the knob back is enough to match again, so the answer comes from comparing values
    // and not from a flag set by the first change.
    setPlain(p, "input", 0.7f);
    EXPECT_TRUE(p.presetUnchanged()) << "turned back";

    ASSERT_TRUE(p.loadCaptureByName("Other.nam"));
    EXPECT_FALSE(p.presetUnchanged()) << "another capture in a slot";
    EXPECT_FALSE(p.loadUserPreset("Missing"));
}

TEST(GaldrisPresets, APresetWhoseCaptureIsGoneLoadsTheRestAndLeavesTheNotice)
{
    BlockRig rig;
    auto& p = *rig.processor;
    const auto lead = writeCapture(pathOf(rig.folders.library), "Lead.nam");
    ASSERT_TRUE(p.loadCaptureByName("Lead.nam"));
    setPlain(p, "output", 0.8f);
    ASSERT_EQ(p.saveUserPreset("Lead"), "Lead");
    fs::remove(lead);

    // A new processor has to fetch the capture from the library, where it no longer exists. The
    // load still succeeds: the knobs arrive, slot 0 stays empty and the notice names the file.
    GaldrisProcessor q;
    ASSERT_TRUE(q.loadUserPreset("Lead"));
    EXPECT_FLOAT_EQ(plain(q, "output"), 0.8f);
    EXPECT_TRUE(q.slotNames[0].isEmpty());
    EXPECT_EQ(q.notice, galdris::slotNotice::notInLibrary("Lead.nam"));
    EXPECT_EQ(q.noticeSlot, 0);
}

TEST(GaldrisPresets, RenameReportsEachCaseByItsCode)
{
    BlockRig rig;
    auto& p = *rig.processor;
    ASSERT_EQ(p.saveUserPreset("A"), "A");
    ASSERT_EQ(p.saveUserPreset("B"), "B");
    const auto file = p.presets.file;

    // The codes are 1 for no such preset, 2 for a name already taken and 3 for a name that is
    // blank once trimmed. Further down, 0 means done and 4 means the file could not be written.
    const struct
    {
        const char* from;
        const char* to;
        int code;
    } cases[] = {
        { "A", "B", 2 },
        { "A", " \t ", 3 },
        { "Nobody", "C", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.renameUserPreset(c.from, c.to), c.code) << c.from << " -> " << c.to;

    const auto before = bytesOf(file);
    // Equal bytes alone would not rule out a rewrite with the same content, so the write time is
    // compared too.
    const auto modified = fs::last_write_time(pathOf(file));
    EXPECT_EQ(p.renameUserPreset("B", "B"), 0);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(fs::last_write_time(pathOf(file)), modified) << "the same name writes nothing";

    // B is current (saved last): renaming it moves the current preset with it.
    const int changes = p.changeCounter.load();
    // The new name is tidied before it is stored: outer spaces go and the tab becomes a space,
    // giving "Big lead".
    EXPECT_EQ(p.renameUserPreset("B", "  Big\tlead "), 0);
    EXPECT_EQ(p.currentPreset, "Big lead");
    EXPECT_GT(p.changeCounter.load(), changes);
    GaldrisProcessor q;
    // Still index 1, so a rename keeps the preset's place in the list.
    EXPECT_EQ(q.presets.indexOf("Big lead"), 1);
    EXPECT_EQ(q.presets.indexOf("B"), -1);

    const auto temporary = pathOf(file).string() + ".tmp";
    // The list is written to a temporary file next to the real one. A folder of that name blocks
    // it, and because the folder has content a simple delete cannot clear it away.
    fs::create_directories(fs::path(temporary) / "inside");
    EXPECT_EQ(p.renameUserPreset("A", "C"), 4);
    // The old file must survive the failed write, so the new name must not appear in it.
    EXPECT_EQ(bytesOf(file).find("\"C\""), std::string::npos);
}

TEST(GaldrisPresets, DeleteTellsDeletedGoneAndNotWrittenApart)
{
    BlockRig rig;
    auto& p = *rig.processor;
    ASSERT_EQ(p.saveUserPreset("A"), "A");
    ASSERT_EQ(p.saveUserPreset("B"), "B");
    ASSERT_EQ(p.saveUserPreset("C"), "C");

    EXPECT_EQ(p.deleteUserPreset("A"), GaldrisProcessor::PresetDeletion::deleted);
    EXPECT_EQ(p.currentPreset, "C") << "deleting another leaves the current preset";
    EXPECT_EQ(p.deleteUserPreset("A"), GaldrisProcessor::PresetDeletion::notInList);

    const int changes = p.changeCounter.load();
    // C was saved last and is current, so deleting it also clears the current name and moves the
    // counter.
    EXPECT_EQ(p.deleteUserPreset("C"), GaldrisProcessor::PresetDeletion::deleted);
    EXPECT_TRUE(p.currentPreset.isEmpty());
    EXPECT_GT(p.changeCounter.load(), changes);
    GaldrisProcessor q;
    ASSERT_EQ(q.presets.entries.size(), 1u);
    EXPECT_EQ(q.presets.entries[0].name, "B");

    ASSERT_EQ(p.saveUserPreset("D"), "D");
    fs::create_directories(fs::path(pathOf(p.presets.file).string() + ".tmp") / "inside");
    EXPECT_EQ(p.deleteUserPreset("D"), GaldrisProcessor::PresetDeletion::notWritten);
    // When the write fails, the preset still exists in the file, so it has to stay current as
    // well.
    EXPECT_EQ(p.currentPreset, "D");
}

TEST(GaldrisPresets, AFailedSaveLeavesTheCurrentPresetAndNoTemporary)
{
    BlockRig rig;
    auto& p = *rig.processor;
    ASSERT_EQ(p.saveUserPreset("A"), "A");
    const auto file = pathOf(p.presets.file);
    // The file has to go first, since a folder cannot be created over it. Here the target itself
    // is blocked while the temporary's name stays free, so the last check would find one left
    // behind.
    fs::remove(file);
    fs::create_directories(file / "inside");
    const int changes = p.changeCounter.load();
    EXPECT_EQ(p.saveUserPreset("B"), "");
    EXPECT_EQ(p.currentPreset, "A");
    EXPECT_EQ(p.changeCounter.load(), changes);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST(GaldrisPresets, KeepingWithoutAPreviewSaysSoAndChangesNothing)
{
    BlockRig rig;
    auto& p = *rig.processor;
    // Slots -1 and 4, just outside the other two, get the same plain answer as 0 and 3.
    for (const int slot : { 0, 3, -1, 4 })
    {
        const auto result = p.keepPreview(slot);
        EXPECT_FALSE(result.ok) << slot;
        EXPECT_EQ(result.name, "") << slot;
        EXPECT_EQ(result.error, "Nothing is being previewed here.") << slot;
    }
    EXPECT_EQ(p.saveUserPreset("Plain"), "Plain") << "saving keeps previews first, here none";
}

TEST(GaldrisPresets, TwoInstancesOnOneFileSeeEachOthersPresets)
{
    BlockRig rig;
    auto& p = *rig.processor;
    GaldrisProcessor q;
    setPlain(p, "mix", 0.25f);
    ASSERT_EQ(p.saveUserPreset("From P"), "From P");
    // q was built before this preset was saved, so the load succeeds only if q reads the file
    // again.
    ASSERT_TRUE(q.loadUserPreset("From P"));
    EXPECT_FLOAT_EQ(plain(q, "mix"), 0.25f);

    ASSERT_EQ(q.saveUserPreset("From Q"), "From Q");
    // p renames a preset that q saved, and q then deletes it under the new name; each step needs
    // the other's latest write.
    EXPECT_EQ(p.renameUserPreset("From Q", "Renamed"), 0);
    EXPECT_EQ(q.deleteUserPreset("Renamed"), GaldrisProcessor::PresetDeletion::deleted);
    // p has done nothing since q's deletion, so its list in memory is reloaded before it is
    // checked. That "From P" remains shows that q's writes did not overwrite it.
    p.presets.load();
    ASSERT_EQ(p.presets.entries.size(), 1u);
    EXPECT_EQ(p.presets.entries[0].name, "From P");
}

TEST(GaldrisPresets, MatchComparesStoredValuesInSinglePrecisionAndEveryRootProperty)
{
    // Builds a state tree from parameter records and root properties, the two parts that
    // presetMatches compares.
    const auto tree = [](std::initializer_list<std::pair<const char*, juce::var>> records,
                         std::initializer_list<std::pair<const char*, const char*>> properties) {
        juce::ValueTree t("PARAMS");
        for (const auto& [key, value] : properties)
            t.setProperty(key, value, nullptr);
        for (const auto& [id, value] : records)
        {
            juce::ValueTree r("PARAM");
            r.setProperty("id", id, nullptr);
            r.setProperty("value", value, nullptr);
            t.appendChild(r, nullptr);
        }
        return t;
    };
    // Values are strings here, as they are after a tree has been read from XML. "0.1" and 0.1f
    // differ as doubles, 0.1 against 0.10000000149, and agree only once both are floats.
    const auto stored = tree({ { "input", "0.1" }, { "engaged", "1" } }, { { "ampName", "Lead.nam" } });
    const struct
    {
        const char* what;
        juce::ValueTree current;
        bool matches;
    } cases[] = {
        { "same in single precision", tree({ { "input", 0.1f }, { "engaged", 0.0 }, { "mix", 1.0 } }, { { "ampName", "Lead.nam" }, { "preset", "x" } }), true },
        { "another value", tree({ { "input", 0.2 } }, { { "ampName", "Lead.nam" } }), false },
        { "a record missing", tree({}, { { "ampName", "Lead.nam" } }), false },
        { "another capture", tree({ { "input", 0.1 } }, { { "ampName", "Other.nam" } }), false },
        { "a property only the current tree has", tree({ { "input", 0.1 } }, { { "ampName", "Lead.nam" }, { "cabName", "Room.wav" } }), false },
        { "a property only the stored tree has", tree({ { "input", 0.1 } }, {}), false },
    };
    // The first case also carries what is passed over: another engaged value, a "mix" record the
    // stored tree lacks, and the "preset" property. Other root properties count in both
    // directions, so an extra or a missing capture name breaks the match.
    for (const auto& c : cases)
        EXPECT_EQ(GaldrisProcessor::presetMatches(c.current, stored), c.matches) << c.what;
}
} // namespace
