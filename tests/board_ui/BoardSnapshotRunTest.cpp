#include "board_ui/BoardHooks.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace board_ui_test;

struct Run
{
    bool finished = false;
    int exitCode = -1;
    double seconds = 0.0;
    juce::String output;
};

Run runProgram(const juce::StringArray& arguments, int timeoutMs)
{
    Run run;
    juce::ChildProcess process;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    if (! process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    run.finished = process.waitForProcessToFinish(timeoutMs);
    if (! run.finished)
        process.kill();
    run.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

// What every later board change uses to show itself: the script on the built program.
TEST(BoardSnapshotRun, ScriptWritesTheBoardPictureAndExitsCleanly)
{
    const auto folder = freshFolder("script-shots");
    setVariable("QUORVANE_STANDALONE", QUORVANE_STANDALONE_BINARY); // the program this build made
    const auto run = runProgram({ "bash", QUORVANE_SOURCE_DIR "/tools/board-snapshot.sh", folder.getFullPathName(), "QUORVANE_BOARD_COACH=0" },
                                15000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_LT(run.seconds, 10.0);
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
        const auto run = runProgram({ "bash", QUORVANE_SOURCE_DIR "/tools/board-snapshot.sh", folder.getFullPathName(),
                                      "QUORVANE_BOARD_COACH=0", juce::String("QUORVANE_BOARD_FOCUS=") + c.focus },
                                    15000);
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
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
    const auto run = runProgram({ "bash", QUORVANE_SOURCE_DIR "/tools/board-snapshot.sh", folder.getFullPathName(), "QUORVANE_BOARD_COACH=0",
                                  "QUORVANE_BOARD_FAKE_BUILTIN_MIC=1", "QUORVANE_BOARD_ENGAGE=1" },
                                15000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);
    const auto image = juce::ImageFileFormat::loadFrom(folder.getChildFile(kMicBlockSnapshotFile));
    ASSERT_EQ(image.getWidth(), 2560);
    // At scale 2, design (360, 300): inside the notice's dark card, left of its text.
    EXPECT_TRUE(near(meanAround(image, { 823, 686 }), { 18, 13, 9 }, 12.0));
}

TEST(BoardSnapshotRun, StandaloneWithAMissingFolderFailsWithOneLine)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the suite's virtual display";
    const auto missing = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("no-such-folder");
    setVariable("QUORVANE_BOARD_SNAPSHOT", missing.getFullPathName());
    setVariable("QUORVANE_BOARD_COACH", "0");
    const auto run = runProgram({ QUORVANE_STANDALONE_BINARY }, 15000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.output.contains(juce::String(kSnapshotWriteFailed) + missing.getChildFile(kBoardSnapshotFile).getFullPathName()))
        << run.output;
    EXPECT_FALSE(missing.exists());
}
} // namespace
