/*
 * Tests the environment variables that put the board into a chosen state and have it write a
 * picture of itself. The editor acts on them while it is being constructed, so a test sets its
 * variables and prepares the board first and builds the editor last. Snapshot tests then pump the
 * message loop until the picture file appears. Variables live in the whole process, so the
 * Variables guard clears those it names when a test or loop pass ends. Amp and cabinet loading is
 * checked through the amp processor, which outlives the editors built on it.
 */
#include "board/BoardProcessor.h"
#include "board_ui/BoardHooks.h"
#include "galdris/GaldrisProcessor.h"
#include "tests/board_ui/BoardUiSupport.h"
#include "tests/galdris/ModelTestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace board_ui_test;

// Sets variables for one test and clears them (and any it names) at its end.
struct Variables
{
    // Keeps the pointers and not copies, so the names must outlive the guard; string literals do.
    std::vector<const char*> names;
    Variables(std::initializer_list<std::pair<const char*, const char*>> pairs, std::initializer_list<const char*> cleared = {})
    {
        // Clearing comes first so that a value left in the process cannot leak in. The name is
        // also recorded, so a variable the test sets later, such as QUORVANE_BOARD_PERSIST, is
        // still removed at the end.
        for (const auto* name : cleared)
        {
            clearVariable(name);
            names.push_back(name);
        }
        // The values are used during construction and not stored, so a pointer into a temporary
        // juce::String is enough: the temporary lives until the guard's declaration is complete.
        for (const auto& [name, value] : pairs)
        {
            setVariable(name, value);
            names.push_back(name);
        }
    }
    ~Variables()
    {
        // Variables end up unset; a value from before the guard is not restored.
        for (const auto* name : names)
            clearVariable(name);
    }
};

juce::File fileOf(const std::filesystem::path& path) { return juce::File(juce::String(path.string())); }

// Reads the value in the parameter's own units, not the 0 to 1 form that hosts use.
float plain(juce::AudioProcessorValueTreeState& parameters, const char* id) { return parameters.getRawParameterValue(id)->load(); }

void setPlain(juce::AudioProcessorValueTreeState& parameters, const char* id, float value)
{
    // setValueNotifyingHost expects 0 to 1, hence the conversion from plain units. The id must
    // name an existing parameter.
    auto* parameter = parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Builds an editor on a board the caller owns, so the test can change the board beforehand and
// look at it afterwards. The board must outlive the editor. The result is null if the processor's
// editor is of another type.
std::unique_ptr<BoardEditor> editorOn(BoardProcessor& board)
{
    setVariable("QUORVANE_BOARD_COACH", "0");
    return std::unique_ptr<BoardEditor>(dynamic_cast<BoardEditor*>(board.createEditor()));
}

// A file in the library folder the test main points the amp-capture pedal at, removed after.
struct LibraryFile
{
    juce::File file;
    LibraryFile(const juce::String& name, const std::filesystem::path& made)
        : file(juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("Captures").getChildFile(name))
    {
        // The folder has to exist before the move. Moving takes the made file away from its first
        // place, so the library copy is the one left and the destructor's delete removes it.
        file.getParentDirectory().createDirectory();
        fileOf(made).moveFileTo(file);
    }
    ~LibraryFile() { file.deleteFile(); }
};

std::filesystem::path cabinetWav(const std::string& name)
{
    // A single 1 followed by zeros is the identity for convolution, so this cabinet leaves the
    // sound unchanged. 480 samples at 48000 Hz last 10 ms.
    std::vector<float> response(480, 0.0f);
    response[0] = 1.0f;
    return model_files::writeWav(name, { response }, 48000.0);
}
} // namespace

TEST(BoardHooks, EachSnapshotScenarioNamesItsPicture)
{
    const struct
    {
        const char* label;
        bool fakeMic;
        bool coach;
        int focusKind;
        bool focusOnAmp;
        bool tuner;
        const char* picture;
        bool slow; // waits 900 ms before the picture
    } cases[] = {
        { "board", false, false, -1, false, false, "quorvane-board.png", false },
        { "coach", false, true, -1, false, false, "quorvane-coach.png", false },
        { "microphone notice", true, false, -1, false, false, "quorvane-micblock.png", false },
        { "pedal focus", false, false, 3, false, false, "quorvane-focus-tolva.png", false },
        { "amp face", false, false, -1, true, false, "quorvane-focus-galdris.png", true },
        { "tuner", false, false, -1, false, true, "quorvane-tuner.png", true },
        { "focus 2 with the tuner flag", false, false, 2, false, true, "quorvane-focus-lumiska.png", true },
        { "focus 9", false, false, 9, false, false, "quorvane-board.png", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // With the snapshot variable cleared, the editor starts no picture run of its own that
        // could add a second file; the request below is the one that counts.
        Variables variables({}, { "QUORVANE_BOARD_SNAPSHOT", "QUORVANE_BOARD_FAKE_BUILTIN_MIC" });
        // Has to be set before makeEditor, because the hooks are read while the editor is built.
        if (c.fakeMic)
            setVariable("QUORVANE_BOARD_FAKE_BUILTIN_MIC", "1");
        auto rig = makeEditor(c.coach);
        auto& editor = *rig.editor;
        if (c.coach)
            editor.showCoach(true);
        // The faked microphone alone is not the whole scenario: the notice is expected with Dorne
        // switched on.
        if (c.fakeMic)
            setPlain(rig.board->parameters, "dorne_on", 1.0f);

        const auto folder = freshFolder("hook-shots");
        BoardEditor::SnapshotRequest request;
        request.editor = &editor;
        request.folder = folder.getFullPathName();
        request.focusKind = c.focusKind;
        request.focusOnAmp = c.focusOnAmp;
        request.tuner = c.tuner;
        request.coachShown = c.coach;
        // Taken before the request, so the measured time covers the full wait and the lower bound
        // of 900 ms holds however slow the machine is.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor.takeSnapshot(request);
        const auto picture = folder.getChildFile(c.picture);
        ASSERT_TRUE(pumpUntil([&] { return picture.existsAsFile(); }, 5000));
        // The settling views wait 900 ms; the others are written on the next turn of the loop
        // (painting a 2560 x 1600 picture takes a loaded machine long enough that no upper
        // bound here would tell the two apart reliably).
        const double elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        if (c.slow)
        {
            EXPECT_GE(elapsed, 900.0);
        }
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);

        // Both views are asked for. The pedal decides the picture and what is visible, but the
        // tuner flag still brings the 900 ms wait, which pedal 3 without the flag does not have.
        if (c.focusKind == 2)
        {
            EXPECT_TRUE(editor.getFocus().isVisible());
            ASSERT_NE(editor.getFocus().getTile(), nullptr);
            EXPECT_EQ(editor.getFocus().getTile()->getEngineIndex(), 2);
            EXPECT_FALSE(editor.getTunerSheet().isVisible()) << "the focus view wins over the tuner";
        }
        // 9 is no pedal, so the view stays closed and the plain board picture is written.
        if (c.focusKind == 9)
        {
            EXPECT_FALSE(editor.getFocus().isVisible());
        }
        if (c.fakeMic)
        {
            EXPECT_TRUE(editor.getMicNotice().isVisible());
        }
        folder.deleteRecursively(); // later tests look for pictures under the home folder
    }
}

TEST(BoardHooks, StateHooksStayOnlyWithPersist)
{
    const char* ravoltDrive = "ravolt_k1";
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would not let the loop deduce one type.
    for (const char* persist : { static_cast<const char*>(nullptr), "1" })
    {
        SCOPED_TRACE(persist == nullptr ? "PERSIST unset" : persist);
        const auto folder = freshFolder("state-shots");
        Variables variables({ { "QUORVANE_BOARD_SNAPSHOT", folder.getFullPathName().toRawUTF8() },
                              { "QUORVANE_BOARD_DEFAULTS", "1" },
                              { "QUORVANE_BOARD_AMP_ON", "1" },
                              { "QUORVANE_BOARD_ENGAGE", "1" } },
                            { "QUORVANE_BOARD_PERSIST" });
        if (persist != nullptr)
            setVariable("QUORVANE_BOARD_PERSIST", persist);
        auto board = quorvane_test::makeStandaloneBoard();
        auto* drive = board->parameters.getParameter(ravoltDrive);
        // getDefaultValue answers in 0 to 1, so it is converted before being compared with plain
        // values.
        const float defaultDrive = drive->convertFrom0to1(drive->getDefaultValue());
        // The drive, the chain and the amp switch are all moved away from what the hooks will set,
        // so each hook has a visible effect and there is something to go back to.
        setPlain(board->parameters, ravoltDrive, 0.05f);
        const int swapped[8] = { 1, 0, 2, 3, 4, 5, 6, 7 };
        board->setChainOrder(swapped);
        setPlain(board->galdrisProcessor->parameters, "engaged", 0.0f); // on by default

        auto editor = editorOn(*board);
        ASSERT_NE(editor, nullptr);
        // Checked before the message loop runs: the hooks have done their work by the time the
        // constructor returns.
        EXPECT_FLOAT_EQ(plain(board->parameters, ravoltDrive), defaultDrive) << "DEFAULTS";
        EXPECT_EQ(board->engineAtPosition(0), 0) << "DEFAULTS then the house chain";
        EXPECT_FLOAT_EQ(plain(board->parameters, "dorne_on"), 1.0f) << "ENGAGE 1 is Dorne";
        EXPECT_FLOAT_EQ(plain(board->galdrisProcessor->parameters, "engaged"), 1.0f) << "AMP_ON";

        ASSERT_TRUE(pumpUntil([&] { return folder.getChildFile("quorvane-board.png").existsAsFile(); }, 6000));
        const bool kept = persist != nullptr;
        // Once the picture exists, the earlier state is back unless PERSIST is set. Without it the
        // drive returns to 0.05, Dorne and the amp go from 1 to 0, and position 0 holds engine 1
        // again.
        EXPECT_FLOAT_EQ(plain(board->parameters, ravoltDrive), kept ? defaultDrive : 0.05f);
        EXPECT_FLOAT_EQ(plain(board->parameters, "dorne_on"), kept ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(plain(board->galdrisProcessor->parameters, "engaged"), kept ? 1.0f : 0.0f);
        EXPECT_EQ(board->engineAtPosition(0), kept ? 0 : 1);
        folder.deleteRecursively();
    }
}

TEST(BoardHooks, StateHooksNeedTheSnapshotVariable)
{
    // The same state hooks as above but no snapshot folder. They must then leave the board alone,
    // so the values set below survive the building of an editor.
    Variables variables({ { "QUORVANE_BOARD_DEFAULTS", "1" }, { "QUORVANE_BOARD_AMP_ON", "1" }, { "QUORVANE_BOARD_ENGAGE", "1" } },
                        { "QUORVANE_BOARD_SNAPSHOT" });
    auto board = quorvane_test::makeStandaloneBoard();
    setPlain(board->parameters, "ravolt_k1", 0.05f);
    const int swapped[8] = { 1, 0, 2, 3, 4, 5, 6, 7 };
    board->setChainOrder(swapped);
    setPlain(board->galdrisProcessor->parameters, "engaged", 0.0f);
    auto editor = editorOn(*board);
    EXPECT_FLOAT_EQ(plain(board->parameters, "ravolt_k1"), 0.05f);
    EXPECT_EQ(board->engineAtPosition(0), 1);
    EXPECT_FLOAT_EQ(plain(board->parameters, "dorne_on"), 0.0f);
    EXPECT_FLOAT_EQ(plain(board->galdrisProcessor->parameters, "engaged"), 0.0f);
}

TEST(BoardHooks, AmpAndCabLoadByPathOrNameAtEveryConstruction)
{
    const auto capturePath = fileOf(model_files::writeJson("hook-amp.nam", model_files::identityNam(48000.0)));
    const auto cabinetPath = fileOf(cabinetWav("hook-cab.wav"));
    const LibraryFile libraryCapture("HookLead.nam", model_files::writeJson("hook-lead.nam", model_files::identityNam(48000.0)));
    const LibraryFile libraryCabinet("HookCab.wav", cabinetWav("hook-lib-cab.wav"));

    auto board = quorvane_test::makeStandaloneBoard();
    auto& galdris = *board->galdrisProcessor;
    // Each call builds an editor with the two variables set and destroys it on return, so what the
    // checks see afterwards is held by the processor. The calls build on one another: the unknown
    // names come after a successful load, to show that it stays. A failed ASSERT leaves the
    // lambda, not the test.
    const auto construct = [&](const juce::String& amp, const juce::String& cab) {
        Variables variables({ { "QUORVANE_BOARD_AMP", amp.toRawUTF8() }, { "QUORVANE_BOARD_CAB", cab.toRawUTF8() } },
                            { "QUORVANE_BOARD_SNAPSHOT" });
        auto editor = editorOn(*board);
        ASSERT_NE(editor, nullptr);
    };

    construct(capturePath.getFullPathName(), cabinetPath.getFullPathName());
    auto info = galdris.captureInfo();
    EXPECT_TRUE(info.ampLoaded);
    EXPECT_TRUE(info.cabLoaded);
    EXPECT_EQ(info.ampFileName, "hook-amp.nam");
    EXPECT_EQ(info.cabFileName, "hook-cab.wav");

    // Bare names are looked up in the library folder that the two LibraryFile objects filled.
    construct("HookLead.nam", "HookCab.wav");
    info = galdris.captureInfo();
    EXPECT_EQ(info.ampFileName, "HookLead.nam") << "by library name";
    EXPECT_EQ(info.cabFileName, "HookCab.wav");

    construct("Nobody.nam", "NoCab.wav");
    info = galdris.captureInfo();
    EXPECT_EQ(info.ampFileName, "HookLead.nam") << "an unknown name leaves the slot";
    EXPECT_EQ(info.cabFileName, "HookCab.wav");

    construct("-", "-");
    info = galdris.captureInfo();
    EXPECT_FALSE(info.ampLoaded) << "\"-\" empties the slot";
    EXPECT_FALSE(info.cabLoaded);
}

TEST(BoardHooks, FakeMicAndStateVariablesAreReadOnce)
{
    // Three outcomes: no fake, faked as built in, faked as not built in; both flags are never
    // expected together. "10" counts like "1", while "x" is no number and fakes nothing instead of
    // being taken for 0.
    const struct
    {
        const char* fake;
        bool builtIn, notBuiltIn;
    } cases[] = { { nullptr, false, false }, { "1", true, false }, { "10", true, false }, { "0", false, true }, { "", false, false }, { "x", false, false } };
    for (const auto& c : cases)
    {
        Variables variables({}, { "QUORVANE_BOARD_FAKE_BUILTIN_MIC" });
        if (c.fake != nullptr)
            setVariable("QUORVANE_BOARD_FAKE_BUILTIN_MIC", c.fake);
        const auto hooks = BoardHooks::fromEnvironment();
        EXPECT_EQ(hooks.fakeBuiltInMic, c.builtIn) << (c.fake ? c.fake : "unset");
        EXPECT_EQ(hooks.fakeNotBuiltInMic, c.notBuiltIn) << (c.fake ? c.fake : "unset");
    }
    // " 3x" gives 3: leading space is skipped and reading stops at the first character that is no
    // digit. An unset amp or cabinet stays without a value, which differs from "-", the request to
    // empty the slot.
    Variables variables({ { "QUORVANE_BOARD_ENGAGE", " 3x" } }, { "QUORVANE_BOARD_AMP", "QUORVANE_BOARD_CAB" });
    const auto hooks = BoardHooks::fromEnvironment();
    ASSERT_TRUE(hooks.engage.has_value());
    EXPECT_EQ(*hooks.engage, 3) << "integers are read the way JUCE reads them";
    EXPECT_FALSE(hooks.amp.has_value());
    EXPECT_FALSE(hooks.cab.has_value());
}
