#include "board_ui/BoardHooks.h"
#include "tests/board_ui/BoardUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace board_ui_test;

TEST(BoardFocusSnapshot, FocusValueNamesAPedalOrTheAmpFace)
{
    struct Case
    {
        const char* value;
        int kind;
        bool amp;
    };
    const Case cases[] = { { "", -1, false }, { "3", 3, false },  { "abc", 0, false },    { " 5x", 5, false },
                           { "9", 9, false }, { "galdris", -1, true }, { "Galdris", 0, false } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BoardHooks::focusKind(c.value), c.kind) << c.value;
        EXPECT_EQ(BoardHooks::focusOnAmp(c.value), c.amp) << c.value;
    }
}

// The editor's own snapshot run with a focus value: which picture, and when after the view opened.
struct FocusRun
{
    juce::File folder = freshFolder("focus-shots");
    EditorRig rig;

    explicit FocusRun(const char* focus)
    {
        setVariable("QUORVANE_BOARD_SNAPSHOT", folder.getFullPathName());
        setVariable("QUORVANE_BOARD_FOCUS", focus);
        rig = makeEditor();
    }
    ~FocusRun() { clearVariable("QUORVANE_BOARD_FOCUS"); }
    juce::File picture(const char* name) const { return folder.getChildFile(name); }
};

TEST(BoardFocusSnapshot, PedalPictureIsTakenAtOnce)
{
    FocusRun run("3");
    ASSERT_NE(run.rig.editor, nullptr);
    auto& focus = run.rig.editor->getFocus();
    ASSERT_TRUE(pumpUntil([&] { return focus.isVisible(); }, 4000));
    ASSERT_NE(focus.getTile(), nullptr);
    EXPECT_EQ(focus.getTile()->getEngineIndex(), 3);
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(pumpUntil([&] { return run.picture("quorvane-focus-tolva.png").existsAsFile(); }, 2000));
    // On the next message-loop turn, not after the slow views' 900 ms: the bound leaves a loaded
    // machine room for the painting and still tells the two apart.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - opened, 800.0);
    EXPECT_EQ(run.folder.getNumberOfChildFiles(juce::File::findFiles), 1);
    const auto image = juce::ImageFileFormat::loadFrom(run.picture("quorvane-focus-tolva.png"));
    EXPECT_EQ(image.getWidth(), 2560);
    // At scale 2, left of the large tile: the board under the veil is darker than the plain board.
    const auto veiled = image.getPixelAt(400, 800);
    EXPECT_LT(veiled.getRed(), 70);
}

TEST(BoardFocusSnapshot, AmpFacePictureWaitsForTheFaceToSettle)
{
    FocusRun run("galdris");
    ASSERT_NE(run.rig.editor, nullptr);
    auto& focus = run.rig.editor->getFocus();
    ASSERT_TRUE(pumpUntil([&] { return focus.getFace() != nullptr; }, 4000));
    const auto opened = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE(pumpUntil([&] { return run.picture(kAmpFaceSnapshotFile).existsAsFile(); }, 6000));
    const double waited = juce::Time::getMillisecondCounterHiRes() - opened;
    EXPECT_GE(waited, 850.0) << "the face gets its 900 ms to settle";
    EXPECT_LE(waited, 5000.0) << "and is then written, on a loaded machine too";
}

TEST(BoardFocusSnapshot, UnknownPedalKeepsTheBoardPicture)
{
    FocusRun run("9");
    ASSERT_NE(run.rig.editor, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return run.picture(kBoardSnapshotFile).existsAsFile(); }, 4000));
    EXPECT_FALSE(run.rig.editor->getFocus().isVisible());
    EXPECT_EQ(run.folder.getNumberOfChildFiles(juce::File::findFiles), 1);
}
} // namespace
