/*
 * Runs the real standalone program as a separate process and judges it by its exit status, its
 * printed text and the pictures it leaves. Most runs go through the snapshot script, which gets
 * the output folder and then the settings as NAME=value arguments; the last starts the binary
 * directly and passes its settings through the environment. Each picture goes to a fresh folder,
 * so an old file cannot pass for a new one.
 */
#include "board_ui/BoardHooks.h"
#include "tests/board_ui/BoardUiSupport.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace board_ui_test;

// Milliseconds before a run counts as hung. It is longer than the 10 seconds the first test
// allows, so a slow run that still finishes fails on its time and not as a timeout.
constexpr int kRunMs = 15000;

// The snapshot script over the program this build made, writing into folder with the settings.
tool_process::Result runScript(const juce::File& folder, std::vector<std::string> settings)
{
    // settings is the function's own copy, so the script path and folder can go in front; bash
    // needs the script as its first argument. The path is joined at compile time, so
    // QUORVANE_SOURCE_DIR must be a string literal.
    settings.insert(settings.begin(), { QUORVANE_SOURCE_DIR "/tools/board-snapshot.sh", folder.getFullPathName().toStdString() });
    return tool_process::run("/bin/bash", settings, kRunMs);
}

// What every later board change uses to show itself: the script on the built program.
TEST(BoardSnapshotRun, ScriptWritesTheBoardPictureAndExitsCleanly)
{
    const auto folder = freshFolder("script-shots");
    setVariable("QUORVANE_STANDALONE", QUORVANE_STANDALONE_BINARY); // the program this build made
    const auto start = std::chrono::steady_clock::now();
    const auto run = runScript(folder, { "QUORVANE_BOARD_COACH=0" });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(run.timedOut) << run.summary();
    EXPECT_EQ(run.status, 0) << run.summary();
    EXPECT_LT(took.count(), 10.0);
    // A file that is absent or unreadable loads as a null image of width 0, so the size checks
    // cover that as well. 2560 x 1600 is the 1280 x 800 window at scale 2.
    const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile(kBoardSnapshotFile));
    EXPECT_EQ(image.getWidth(), 2560);
    EXPECT_EQ(image.getHeight(), 1600);
}

TEST(BoardSnapshotRun, ScriptWritesTheFocusPictures)
{
    struct Case
    {
        const char* focus;
        const char* file;
    };
    const Case cases[] = { { "3", "quorvane-focus-tolva.png" }, { "galdris", "quorvane-focus-galdris.png" } };
    setVariable("QUORVANE_STANDALONE", QUORVANE_STANDALONE_BINARY);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.focus);
        const auto folder = freshFolder("script-focus-shots");
        // The std::string comes first because two plain char pointers cannot be added.
        const auto run = runScript(folder, { "QUORVANE_BOARD_COACH=0", std::string("QUORVANE_BOARD_FOCUS=") + c.focus });
        ASSERT_FALSE(run.timedOut) << run.summary();
        EXPECT_EQ(run.status, 0) << run.summary();
        const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile(c.file));
        EXPECT_EQ(image.getWidth(), 2560);
        EXPECT_EQ(image.getHeight(), 1600);
    }
}

// A faked built-in microphone with Dorne engaged: the picture of the board behind the notice.
TEST(BoardSnapshotRun, ScriptWritesTheMicrophoneNoticePicture)
{
    const auto folder = freshFolder("script-mic-shots");
    setVariable("QUORVANE_STANDALONE", QUORVANE_STANDALONE_BINARY);
    // The engage value 1 is Dorne, which brings up the notice together with the faked microphone.
    const auto run = runScript(folder, { "QUORVANE_BOARD_COACH=0", "QUORVANE_BOARD_FAKE_BUILTIN_MIC=1", "QUORVANE_BOARD_ENGAGE=1" });
    ASSERT_FALSE(run.timedOut) << run.summary();
    EXPECT_EQ(run.status, 0) << run.summary();
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);
    const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile(kMicBlockSnapshotFile));
    // Asserted, since the pixel below means nothing at another size. It comes from 360 * 1.142857
    // * 2 = 822.9 and 300 * 1.142857 * 2 = 685.7.
    ASSERT_EQ(image.getWidth(), 2560);
    // At scale 2, design (360, 300): inside the notice's dark card, left of its text.
    EXPECT_TRUE(near(meanAround(image, { 823, 686 }), { 18, 13, 9 }, 12.0));
}

TEST(BoardSnapshotRun, StandaloneWithAMissingFolderFailsWithOneLine)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the suite's virtual display";
    // Named but deliberately not created; the last check makes sure the program did not create it
    // either.
    const auto missing = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("no-such-folder");
    setVariable("QUORVANE_BOARD_SNAPSHOT", missing.getFullPathName());
    setVariable("QUORVANE_BOARD_COACH", "0");
    const auto run = tool_process::run(QUORVANE_STANDALONE_BINARY, {}, kRunMs);
    ASSERT_FALSE(run.timedOut) << run.summary();
    EXPECT_EQ(run.status, 1) << run.summary();
    // The expected line is the fixed failure text followed by the full path of the picture that
    // could not be written. It is searched for within the output, so other printed text does not
    // matter.
    const auto line = (juce::String(kSnapshotWriteFailed) + missing.getChildFile(kBoardSnapshotFile).getFullPathName()).toStdString();
    EXPECT_NE(run.printed().find(line), std::string::npos) << run.summary();
    EXPECT_FALSE(missing.exists());
}
} // namespace
