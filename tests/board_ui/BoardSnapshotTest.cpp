/*
 * Runs a real board editor with the snapshot variable set or cleared and checks which files appear
 * and what becomes of the parameters. The editor reads the environment at construction, so the
 * variables are settled before makeEditor(). Each test then switches one parameter on as a trace
 * and pumps the message loop, since the delayed run needs it to go ahead. Afterwards the trace
 * reads 0 if the run put the saved state back and 1 if it did not.
 */
#include "board_ui/BoardHooks.h"
#include "tests/board_ui/BoardUiSupport.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

// The picture follows the 1.5 s delay by its painting and writing; instrumented builds paint the
// grainy board several times slower, so they get more room after the delay.
constexpr double kLatestSnapshotSeconds = quorvane_test::sanitizedOr(3.0, 10.0);

// A parameter the snapshot run must put back: Ravolt's switch, off by default.
constexpr const char* kProbeParameter = "ravolt_on";

float probeValue(BoardProcessor& board) { return board.parameters.getRawParameterValue(kProbeParameter)->load(); }

// 1.0 is the normalised top of the range, which the tests read back as 1.0 for this switch.
void engageProbe(BoardProcessor& board) { board.parameters.getParameter(kProbeParameter)->setValueNotifyingHost(1.0f); }

TEST(BoardSnapshot, WritesTheBoardAfterTheDelayAndPutsTheStateBack)
{
    struct Case
    {
        const char* persist; // null: unset
        bool restored;
    };
    // "1" and "10" keep the changed state, so the trace stays at 1; unset and "0" put it back to
    // 0.
    const Case cases[] = { { nullptr, true }, { "0", true }, { "", true }, { "1", false }, { "10", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.persist == nullptr ? "PERSIST unset" : c.persist);
        // The folder is emptied for each case, or the picture of the case before would end the
        // wait at once and spoil the file count.
        const auto folder = freshFolder("shots");
        setVariable("QUORVANE_BOARD_SNAPSHOT", folder.getFullPathName());
        if (c.persist != nullptr)
            setVariable("QUORVANE_BOARD_PERSIST", c.persist);
        else
            clearVariable("QUORVANE_BOARD_PERSIST");

        // The clock starts before the editor is built, so building time counts in the elapsed time
        // and can only lengthen it.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto rig = makeEditor();
        engageProbe(*rig.board); // changed after the state was saved
        const auto picture = folder.getChildFile(kBoardSnapshotFile);
        // The wait runs one second past the limit, 4000 ms for a limit of 3.0 s, so a slightly
        // late picture fails below with its time instead of stopping the test here.
        ASSERT_TRUE(pumpUntil([&] { return picture.existsAsFile(); }, static_cast<int>(kLatestSnapshotSeconds * 1000) + 1000));
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        EXPECT_GE(elapsed, 1.4);
        EXPECT_LE(elapsed, kLatestSnapshotSeconds);

        const auto image = juce::ImageFileFormat::loadFrom(picture);
        // 1280 x 800 at scale 2.
        EXPECT_EQ(image.getWidth(), 2560);
        EXPECT_EQ(image.getHeight(), 1600);
        // At scale 2: the IN jack's hole and the background beside the board.
        EXPECT_TRUE(near(meanAround(image, { 165, 459 }), rgbOf(0xFF14100C), 3.0));
        EXPECT_TRUE(near(meanAround(image, { 23, 800 }), { 21, 15, 11 }, 2.0));
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file may stay";
        // No pumping happens between seeing the file and this read, so the state must be back by
        // the time the loop returns to the test.
        EXPECT_FLOAT_EQ(probeValue(*rig.board), c.restored ? 0.0f : 1.0f);
    }
}

TEST(BoardSnapshot, EditorClosedBeforeThePictureCancelsTheRun)
{
    const auto folder = freshFolder("shots");
    setVariable("QUORVANE_BOARD_SNAPSHOT", folder.getFullPathName());
    clearVariable("QUORVANE_BOARD_PERSIST");
    auto rig = makeEditor();
    engageProbe(*rig.board);
    // One second lies inside the 1.5 s delay, so the editor goes before the picture is due; the
    // 2.5 s pumped afterwards run well past that moment.
    pump(1000);
    rig.editor.reset();
    pump(2500);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_FLOAT_EQ(probeValue(*rig.board), 1.0f) << "nothing restored";
}

TEST(BoardSnapshot, WithoutTheVariableNothingIsWritten)
{
    clearVariable("QUORVANE_BOARD_SNAPSHOT");
    const auto home = juce::File(juce::String(quorvane_test::temporaryHome()));
    auto rig = makeEditor();
    engageProbe(*rig.board);
    // Long enough for the 1.5 s delay to pass. With no folder named, the search below covers the
    // whole temporary home, so a picture already lying there would count too.
    pump(1800);
    EXPECT_EQ(home.findChildFiles(juce::File::findFiles, true, kBoardSnapshotFile).size(), 0);
    EXPECT_FLOAT_EQ(probeValue(*rig.board), 1.0f);
}

// A folder that cannot take the picture: one line on the standard error, no file, and the
// state is still put back.
TEST(BoardSnapshot, UnwritableFolderLeavesNoFileAndSaysSo)
{
    const auto home = juce::File(juce::String(quorvane_test::temporaryHome()));
    const auto notAFolder = home.getChildFile("plain-file");
    ASSERT_TRUE(notAFolder.replaceWithText("x"));
    struct Case
    {
        juce::String folder;
        juce::String path; // as printed
    };
    // A folder that does not exist, a relative path, and a plain file where the folder should be.
    // The relative path is expected in the message just as it was given, not resolved to a full
    // one.
    const Case cases[] = {
        { home.getChildFile("missing").getFullPathName(), home.getChildFile("missing/quorvane-board.png").getFullPathName() },
        { "relative/shots", "relative/shots/quorvane-board.png" },
        { notAFolder.getFullPathName(), notAFolder.getFullPathName() + "/quorvane-board.png" },
    };
    clearVariable("QUORVANE_BOARD_PERSIST");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder.toStdString());
        setVariable("QUORVANE_BOARD_SNAPSHOT", c.folder);
        auto rig = makeEditor();
        engageProbe(*rig.board);
        // Capturing starts once the editor is built, so the text holds what the pumped loop
        // prints. It is compared whole: a second line would fail the test.
        testing::internal::CaptureStderr();
        pump(2200);
        const auto printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, std::string(kSnapshotWriteFailed) + c.path.toStdString() + "\n");
        EXPECT_FLOAT_EQ(probeValue(*rig.board), 0.0f);
        // The run must not create the missing folder to make room for its picture.
        EXPECT_FALSE(home.getChildFile("missing").exists());
        EXPECT_EQ(home.findChildFiles(juce::File::findFiles, true, "*.png").size(), 0);
    }
}
} // namespace
