/*
 * Saves and restores what a processor plays. buildState() and applyState() work on a PARAMS tree
 * that holds the parameters as children and the slots as properties; stateOf() and restore() go
 * through the binary block a host would keep. The tests cover the round trip, the rules by which a
 * slot is found again by name or path, previews, the measurement a restore requests, and damaged
 * blocks. A BlockRig brings its own folders and processor, and much of the setup depends on
 * whether a file lies in its library or outside it.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris/models/LoadResult.h"
#include "galdris/SlotNotice.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

namespace
{
namespace fs = std::filesystem;
using galdris::GaldrisProcessor;
using galdris_test::BlockRig;

juce::File fileOf(const fs::path& path) { return juce::File(juce::String(path.string())); }
fs::path pathOf(const juce::File& file) { return fs::path(file.getFullPathName().toStdString()); }

// The folder is created first, as a new rig's library doesn't exist on disk yet. The stream is a
// temporary that closes at the end of its statement, so the file is complete when the path is
// returned.
fs::path writeCapture(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << model_files::identityNam().dump();
    return folder / name;
}

fs::path writeCabinet(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    neural::writeFloatWav((folder / name).string(), { { 1.0f, 0.5f, 0.25f } }, 48000.0);
    return folder / name;
}

// A place apart from a rig's library. A file from here has no library name, so a state can refer
// to it by path alone.
fs::path outside() { return model_files::folder(); }

// Saves through the call a host uses; restore() is its counterpart. Tests that edit single
// properties use buildState() and applyState() instead.
juce::MemoryBlock stateOf(GaldrisProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void restore(GaldrisProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

juce::String path(const fs::path& file) { return juce::String(file.string()); }

// A downloaded model played in the slot as a try-out, under the given name.
fs::path playPreview(GaldrisProcessor& p, int slot, const juce::String& name)
{
    // The model is handed over as bytes in memory, as after a download. The processor writes the
    // file itself, so the returned path lies in its preview folder and vanishes with it.
    const std::string bytes = model_files::identityNam().dump();
    EXPECT_TRUE(p.previewCapture(slot, name + ".nam", juce::MemoryBlock(bytes.data(), bytes.size()), {}, {}));
    EXPECT_EQ(p.slotStates[static_cast<size_t>(slot)].previewName, name);
    return pathOf(juce::File(p.slotStates[static_cast<size_t>(slot)].previewPath));
}

TEST(GaldrisState, SavesWhatEachSlotPlaysAndAFreshPedalPlaysItAgain)
{
    BlockRig rig;
    auto& p = *rig.processor;
    const auto library = pathOf(rig.folders.library);
    const auto lead = writeCapture(library, "Lead.nam");
    const auto room = writeCabinet(outside(), "room.wav");
    // The two ways of loading leave different records: the library capture is saved with name and
    // path, the cabinet from outside with an empty name and its path.
    ASSERT_TRUE(p.loadCaptureByName("Lead.nam"));
    ASSERT_TRUE(p.loadCabinet(fileOf(room)));

    const auto tree = p.buildState();
    EXPECT_TRUE(tree.hasType("PARAMS"));
    EXPECT_EQ(tree["ampName"].toString(), "Lead.nam");
    EXPECT_EQ(tree["ampPath"].toString(), path(lead));
    EXPECT_EQ(tree["cabName"].toString(), "");
    EXPECT_EQ(tree["cabPath"].toString(), path(room));
    for (const char* absent : { "ampPreview", "ampPreviewPath", "cabPreview", "cabPreviewPath", "preset" })
        EXPECT_FALSE(tree.hasProperty(absent)) << absent;
    // Empty slots are written as empty strings, not left out. On restore the two differ little,
    // but a missing preview property means that no preview was playing.
    for (const char* empty : { "ampBName", "ampBPath", "cabBName", "cabBPath" })
        EXPECT_TRUE(tree.hasProperty(empty) && tree[empty].toString().isEmpty()) << empty;
    EXPECT_EQ(tree.getChildWithName("PARAM").getType().toString(), "PARAM");

    const auto block = stateOf(p);
    // Built while the rig still lives, so the environment variables still point to the same
    // library.
    GaldrisProcessor q; // a fresh instance over the same library
    restore(q, block);
    EXPECT_EQ(q.slotNames[0], "Lead.nam");
    EXPECT_EQ(q.slotPaths[0], path(lead));
    EXPECT_EQ(q.slotPaths[1], path(room));
    EXPECT_NE(q.engine.first.amp.current.load(), nullptr);
    EXPECT_NE(q.engine.first.cabinet.current.load(), nullptr);
    EXPECT_NE(q.engine.second.amp.current.load(), nullptr) << "the second chain plays copies";
    EXPECT_TRUE(q.notice.isEmpty()) << q.notice;
    // Compares whole blocks, so anything lost or altered by the restore would show up here,
    // parameters included.
    EXPECT_EQ(stateOf(q), block) << "saved again, the same block";

    // A previewing slot stores only its preview.
    const auto preview = playPreview(p, 0, "Lead");
    // The preview replaces the library capture in the record: name and path are now empty, and the
    // preview's own two properties appear.
    const auto previewing = p.buildState();
    EXPECT_EQ(previewing["ampName"].toString(), "");
    EXPECT_EQ(previewing["ampPath"].toString(), "");
    EXPECT_EQ(previewing["ampPreview"].toString(), "Lead");
    EXPECT_EQ(previewing["ampPreviewPath"].toString(), path(preview));
}

TEST(GaldrisState, AStateNamesItsLibraryEntriesSoAMovedLibraryStillPlaysThem)
{
    juce::MemoryBlock block;
    fs::path moved;
    {
        BlockRig rig;
        writeCapture(pathOf(rig.folders.library), "Lead.nam");
        ASSERT_TRUE(rig.processor->loadCaptureByName("Lead.nam"));
        block = stateOf(*rig.processor);
        // Moved out before the rig ends, because its folders delete everything below their base.
        // The saved block still carries the old path.
        moved = outside() / ("Moved-" + juce::Uuid().toString().toStdString());
        fs::rename(pathOf(rig.folders.library), moved);
    }
    galdris_test::TemporaryGaldrisFolders folders;
    // Must come after the folders object, which sets this variable itself, and before the
    // processor, which reads it.
    setenv("TOVREL_GALDRIS_LIBRARY", moved.c_str(), 1);
    GaldrisProcessor p;
    restore(p, block);
    EXPECT_EQ(p.slotNames[0], "Lead.nam");
    // The path is the new one, so the entry was found by its name; the stored path no longer
    // exists.
    EXPECT_EQ(p.slotPaths[0], path(moved / "Lead.nam"));
    EXPECT_NE(p.engine.first.amp.current.load(), nullptr);
    std::error_code error;
    // The moved library belongs to no folders object, so it is removed by hand. With the error
    // code a failed removal doesn't throw.
    fs::remove_all(moved, error);
}

TEST(GaldrisState, RestoreRulesForEverySlot)
{
    struct Case
    {
        const char* what;
        std::function<void(BlockRig&)> before; // what the pedal plays before the restore
        // Slot properties put into the state; the ones not named here are missing from it
        // altogether, which is not the same as empty.
        std::vector<std::pair<const char*, juce::String>> properties;
        std::array<const char*, 4> names;       // expected slotNames
        std::array<bool, 4> loaded;             // expected: the slot has a path
        juce::String notice;
        int noticeSlot;
    };
    const auto library = [](BlockRig& rig) { return pathOf(rig.folders.library); };
    const auto leadAtLibrary = [&](BlockRig& rig) { writeCapture(library(rig), "Lead.nam"); };
    // Loaded by name, so the slot counts as a library slot, which an empty or missing record
    // clears. A file loaded by path, as in the next setup, survives the same record.
    const auto roomInLibrary = [&](BlockRig& rig) {
        writeCabinet(library(rig), "Room.wav");
        ASSERT_TRUE(rig.processor->loadCabinetByName("Room.wav"));
    };
    const auto roomByPath = [](BlockRig& rig) {
        ASSERT_TRUE(rig.processor->loadCabinet(fileOf(writeCabinet(outside(), "own.wav"))));
    };
    const auto leadPlaying = [&](BlockRig& rig) {
        leadAtLibrary(rig);
        ASSERT_TRUE(rig.processor->loadCaptureByName("Lead.nam"));
    };
    const auto outsideCapture = path(writeCapture(outside(), "outside.nam"));
    const auto outsideCabinet = path(writeCabinet(outside(), "outside.wav"));
    const auto none = [](BlockRig&) {};
    const juce::String gonePath = "/nowhere/at/all/gone.wav";

    // Names are tried before paths. In the first row the stored path is stale, yet the capture is
    // found in the library; in the second the name is gone, so the path is used and the slot keeps
    // no name. If both fail, the slot stays empty and a notice says so. An expected empty notice
    // leaves the slot number unchecked, so the 0 there means nothing.
    const Case cases[] = {
        { "by name", leadAtLibrary, { { "ampName", "Lead.nam" }, { "ampPath", "/old/library/Lead.nam" } },
          { "Lead.nam", "", "", "" }, { true, false, false, false }, "", 0 },
        { "name gone, path present: by path", none, { { "ampName", "Gone.nam" }, { "ampPath", outsideCapture } },
          { "", "", "", "" }, { true, false, false, false }, "", 0 },
        { "name and path gone", none, { { "cabName", "gone.wav" }, { "cabPath", gonePath } },
          { "", "", "", "" }, { false, false, false, false }, galdris::slotNotice::notInLibrary("gone.wav"), 1 },
        { "no name, path gone", none, { { "cabPath", gonePath } },
          { "", "", "", "" }, { false, false, false, false }, galdris::loadMessage::fileMissing, 1 },
        { "a relative path is never resolved", none, { { "ampPath", "outside.nam" } },
          { "", "", "", "" }, { false, false, false, false }, galdris::loadMessage::fileMissing, 0 },
        { "empty name and path empty a library slot", roomInLibrary, { { "cabName", "" }, { "cabPath", "" } },
          { "", "", "", "" }, { false, false, false, false }, "", 0 },
        { "empty name and path keep a file loaded by path", roomByPath, { { "cabName", "" }, { "cabPath", "" } },
          { "", "", "", "" }, { false, true, false, false }, "", 0 },
        { "no slot properties empty library slots only", [&](BlockRig& rig) { leadPlaying(rig); roomByPath(rig); },
          {}, { "", "", "", "" }, { false, true, false, false }, "", 0 },
        { "a preview never kept", leadPlaying,
          { { "ampPreview", "Lead" }, { "ampPreviewPath", "/gone/t3k_preview/x/0/1/lead.nam" } },
          { "", "", "", "" }, { false, false, false, false }, galdris::slotNotice::previewNotKept("Lead"), 0 },
        { "a nameless preview", none, { { "cabPreviewPath", "/gone/t3k_preview/x/1/1/ir.wav" } },
          { "", "", "", "" }, { false, false, false, false }, "A preview was not kept. Find it in TONE3000.", 1 },
        { "slot 3 without slot 2", none, { { "cabBPath", outsideCabinet } },
          { "", "", "", "" }, { false, false, false, false }, galdris::slotNotice::chooseSecondAmpFirst, 3 },
        { "both players", none,
          { { "ampPath", outsideCapture }, { "cabPath", outsideCabinet }, { "ampBPath", outsideCapture },
            { "cabBPath", outsideCabinet } },
          { "", "", "", "" }, { true, true, true, true }, "", 0 },
        { "only the later notice stays", none,
          { { "ampName", "Gone.nam" }, { "cabName", "gone.wav" } },
          { "", "", "", "" }, { false, false, false, false }, galdris::slotNotice::notInLibrary("gone.wav"), 1 },
    };

    for (const auto& c : cases)
    {
        BlockRig rig;
        auto& p = *rig.processor;
        c.before(rig);
        // Drops any notice the setup left behind, so the one compared below comes from the
        // restore.
        p.notice = {};
        // An unused processor supplies a complete set of parameters. Its eight slot properties,
        // four prefixes with two suffixes, are then removed so that a case's own properties are
        // the only ones.
        GaldrisProcessor blank;
        auto tree = blank.buildState();
        for (const char* prefix : { "amp", "cab", "ampB", "cabB" })
            for (const char* suffix : { "Name", "Path" })
                tree.removeProperty(juce::String(prefix) + suffix, nullptr);
        for (const auto& [key, value] : c.properties)
            tree.setProperty(key, value, nullptr);
        if (c.properties.empty())
        {
            // Makes sure that the empty case really is empty, with no further property added by
            // buildState().
            EXPECT_EQ(tree.getNumProperties(), 0) << c.what;
        }

        p.applyState(tree);
        for (size_t s = 0; s < 4; ++s)
        {
            EXPECT_EQ(p.slotNames[s], juce::String(c.names[s])) << c.what << " slot " << s;
            EXPECT_EQ(p.slotPaths[s].isNotEmpty(), c.loaded[s]) << c.what << " slot " << s << ": " << p.slotPaths[s];
        }
        // Only the first chain is compared with its slots. The second can play copies of the
        // first, so a model there doesn't mean that slot 2 or 3 is filled.
        EXPECT_EQ(p.engine.first.amp.current.load() != nullptr, c.loaded[0]) << c.what;
        EXPECT_EQ(p.engine.first.cabinet.current.load() != nullptr, c.loaded[1]) << c.what;
        EXPECT_EQ(p.notice, c.notice) << c.what;
        if (c.notice.isNotEmpty())
        {
            EXPECT_EQ(p.noticeSlot, c.noticeSlot) << c.what;
        }
    }
}

TEST(GaldrisState, TheVeryPreviewThatPlaysStaysAndThePresetNameFollowsTheState)
{
    BlockRig rig;
    auto& p = *rig.processor;
    const auto preview = playPreview(p, 0, "Lead");
    auto tree = p.buildState();
    tree.setProperty("preset", "Crunch", nullptr);
    // The state names the same preview file that is playing, so it stays. A preview path that
    // isn't playing would empty the slot and leave a notice.
    p.applyState(tree);
    EXPECT_EQ(p.slotPaths[0], path(preview));
    EXPECT_EQ(p.slotStates[0].previewName, "Lead");
    EXPECT_TRUE(fs::exists(preview));
    EXPECT_TRUE(p.notice.isEmpty()) << p.notice;
    EXPECT_EQ(p.currentPreset, "Crunch");
    EXPECT_EQ(p.buildState()["preset"].toString(), "Crunch");

    // A state without a preset clears the name; the previous one must not stay attached to other
    // settings.
    tree.removeProperty("preset", nullptr);
    p.applyState(tree);
    EXPECT_TRUE(p.currentPreset.isEmpty());
    EXPECT_FALSE(p.buildState().hasProperty("preset"));
}

TEST(GaldrisState, ARestoreThatChangesASlotRequestsOneMeasurement)
{
    const auto capture = path(writeCapture(outside(), "measured.nam"));
    BlockRig rig;
    auto& p = *rig.processor;
    rig.prepare(48000.0, 256);
    // The condition is never met, so this simply runs the message loop for 100 ms and lets the
    // requests caused by the preparation go out before the idle count is taken.
    quorvane_test::pumpUntil([] { return false; }, 100);
    auto tree = p.buildState();
    const int idle = p.measurementGeneration();

    p.applyState(tree);
    quorvane_test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(p.measurementGeneration(), idle) << "nothing changed, nothing measured";

    tree.setProperty("ampPath", capture, nullptr);
    p.applyState(tree);
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return p.measurementGeneration() > idle; }));
    // Waits on after the first request, so that a second one for the same restore would be caught
    // by the exact count.
    quorvane_test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(p.measurementGeneration(), idle + 1);

    // The capture was loaded by path, and an empty record leaves such a slot alone. As nothing
    // changes, no measurement is due.
    tree.setProperty("ampPath", "", nullptr);
    p.applyState(tree);
    quorvane_test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(p.measurementGeneration(), idle + 1) << "a file loaded by path stays";
    // A preview that isn't the one playing can't be restored, so this empties the slot. That is
    // the second change since the idle count, hence idle + 2.
    p.applyState(p.buildState().setProperty("ampPreviewPath", "/gone/1/x.nam", nullptr));
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return p.measurementGeneration() == idle + 2; }))
        << "emptying the slot is measured too";
}

// Damaged and hostile blocks. This group also runs under AddressSanitizer and
// UndefinedBehaviorSanitizer.
TEST(GaldrisStateDamage, DamagedBlocksChangeNothingAndUnreadableValuesKeepTheirParameter)
{
    // The source is saved with input 0.2 and mix 0.4, while each target starts with input 0.7 and
    // a loaded capture. Mix then tells whether the state was taken over at all, and input whether
    // an unreadable value was left out.
    const auto capture = path(writeCapture(outside(), "kept.nam"));
    BlockRig source;
    galdris_test::setPlain(*source.processor, "input", 0.2f);
    galdris_test::setPlain(*source.processor, "mix", 0.4f);
    const auto good = stateOf(*source.processor);
    const auto goodXml = juce::AudioProcessor::getXmlFromBinary(good.getData(), static_cast<int>(good.getSize()));
    ASSERT_NE(goodXml, nullptr);

    // Edits a copy of the good XML and encodes it again, so the block itself is well formed and
    // only the edited part is wrong.
    auto edited = [&](std::function<void(juce::XmlElement&)> edit) {
        juce::XmlElement copy(*goodXml);
        edit(copy);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(copy, block);
        return block;
    };
    auto setInput = [](const char* value) {
        return [value](juce::XmlElement& xml) {
            for (auto* param : xml.getChildWithTagNameIterator("PARAM"))
                if (param->getStringAttribute("id") == "input")
                    param->setAttribute("value", value);
        };
    };

    const struct
    {
        const char* what;
        std::function<juce::MemoryBlock()> make;
        bool restored; // mix comes from the state
    } cases[] = {
        { "random bytes",
          [] {
              // A fixed seed keeps the bytes the same from run to run.
              juce::MemoryBlock bytes(2048);
              std::mt19937 random(9);
              for (size_t i = 0; i < bytes.getSize(); ++i)
                  bytes[i] = static_cast<char>(random());
              return bytes;
          },
          false },
        { "truncated", [&] { return juce::MemoryBlock(good.getData(), good.getSize() / 2); }, false },
        { "a header only", [&] { return juce::MemoryBlock(good.getData(), 8); }, false },
        { "a foreign root", [&] { return edited([](juce::XmlElement& xml) { xml.setTagName("OTHER"); }); }, false },
        // Found by the reader fuzzer: an attribute that is not UTF-8 overran JUCE's parser.
        { "not UTF-8",
          [&] {
              // Overwrites the first digit inside the quotes. 0xE2 opens a three-byte UTF-8
              // sequence, but a full stop follows instead of a continuation byte. The block keeps
              // its length, so its header still fits.
              auto block = edited(setInput("0.5"));
              const std::string text(static_cast<const char*>(block.getData()), block.getSize());
              static_cast<char*>(block.getData())[text.find("\"0.5\"") + 1] = static_cast<char>(0xE2);
              return block;
          },
          false },
        { "nan", [&] { return edited(setInput("nan")); }, true },
        { "inf", [&] { return edited(setInput("inf")); }, true },
        { "-inf", [&] { return edited(setInput("-inf")); }, true },
        { "not a number", [&] { return edited(setInput("loud")); }, true },
        { "no input record",
          [&] {
              return edited([](juce::XmlElement& xml) {
                  for (auto* param : xml.getChildWithTagNameIterator("PARAM"))
                      if (param->getStringAttribute("id") == "input")
                      {
                          xml.removeChildElement(param, true);
                          // Leaves the loop at once, because the element the iterator stands on
                          // has just been deleted.
                          break;
                      }
              });
          },
          true },
    };

    for (const auto& c : cases)
    {
        BlockRig rig;
        auto& p = *rig.processor;
        galdris_test::setPlain(p, "input", 0.7f);
        ASSERT_TRUE(p.loadCapture(fileOf(fs::path(capture.toStdString()))));
        // Taken after the setup, so it covers the changed input and the loaded capture as well as
        // the defaults.
        const auto before = p.buildState().createXml()->toString();

        const auto block = c.make();
        restore(p, block);

        const float input = p.parameters.getRawParameterValue("input")->load();
        const float mix = p.parameters.getRawParameterValue("mix")->load();
        // Holds for both kinds of case, for different reasons: a rejected block changes nothing,
        // and a readable one with a bad or missing input skips that parameter alone. The saved 0.2
        // must not appear in either.
        EXPECT_NEAR(input, 0.7f, 1e-6) << c.what << ": input keeps its value";
        // Compares two truth values, so it also fails if mix reaches 0.4 from a block that should
        // have been rejected.
        EXPECT_EQ(std::abs(mix - 0.4f) < 1e-6f, c.restored) << c.what;
        if (! c.restored)
        {
            EXPECT_EQ(p.buildState().createXml()->toString(), before) << c.what << ": nothing changed";
            EXPECT_EQ(p.slotPaths[0], capture) << c.what;
        }
    }
}

TEST(GaldrisStatePreviews, APreviewFolderGoesWhenTheSlotMovesOnOrThePedalGoes)
{
    // Declared outside the scope below, so the paths can still be checked once the processor is
    // gone.
    fs::path instanceFolder, slotFolder;
    {
        BlockRig rig;
        auto& p = *rig.processor;
        const auto preview = playPreview(p, 0, "Lead");
        instanceFolder = p.previews.folder();
        slotFolder = p.previews.pathFor(0);

        // Loading the file that is already playing as a preview must not clean up the slot's
        // preview folder, or it would delete the file it is about to read.
        ASSERT_TRUE(p.loadSlotFile(0, fileOf(preview)));
        EXPECT_EQ(p.slotStates[0].previewPath, path(preview)) << "reloading the preview keeps its record";
        EXPECT_TRUE(fs::exists(preview));

        ASSERT_TRUE(p.loadSlotFile(0, fileOf(writeCapture(outside(), "other.nam"))));
        EXPECT_TRUE(p.slotStates[0].previewPath.isEmpty());
        EXPECT_FALSE(fs::exists(slotFolder)) << "another file takes the slot's previews with it";

        playPreview(p, 0, "Lead");
        EXPECT_TRUE(fs::exists(slotFolder));
        // Clearing the slot has the same effect as loading another file: both the folder and the
        // record go.
        p.clearSlot(0);
        EXPECT_FALSE(fs::exists(slotFolder));
        EXPECT_TRUE(p.slotStates[0].previewPath.isEmpty());

        // Plays one more preview, so the instance folder certainly exists just before the rig
        // ends. Otherwise the last check could pass without the destructor having removed
        // anything.
        playPreview(p, 1 - 1, "Lead");
        EXPECT_TRUE(fs::exists(instanceFolder));
    }
    EXPECT_FALSE(fs::exists(instanceFolder)) << "the pedal takes its previews with it";
}
} // namespace
