/*
 * Checks the tuning table and how a board selects, stores and applies a tuning. A choice made with
 * setTuningPreset is saved to a settings file under a temporary home and read back when another
 * board is made, so the tests that depend on the starting state delete that file first. One test
 * also plays a sine through a running board to see that the chosen tuning reaches the tuner's
 * target string.
 */
#include "board/TuningPreset.h"
#include "tests/support/BoardHarness.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
using quorvane_test::makeStandaloneBoard;

juce::File settingsFile()
{
    return juce::File(juce::String(quorvane_test::temporaryHome()))
        .getChildFile(".config/Tovrel/Quorvane/board.settings");
}

TEST(Tuning, TableHoldsTwentyFiveRowsWithTheBoardsChoices)
{
    EXPECT_EQ(kTunings.size(), 25u);
    // A choice is not a row number: choices 0, 1 and 2 sit in rows 0, 1 and 7, and a number
    // outside them gives -1.
    EXPECT_EQ(findTuningRow(0), 0);
    EXPECT_EQ(findTuningRow(1), 1);
    EXPECT_EQ(findTuningRow(2), 7);
    EXPECT_EQ(findTuningRow(3), -1);
    EXPECT_EQ(findTuningRow(-1), -1);
    EXPECT_STREQ(kTunings[1].name, "E\xE2\x99\xAD Standard"); // U+266D, UTF-8
    EXPECT_STREQ(kTunings[8].name, "Drop C\xE2\x99\xAF");
    EXPECT_EQ(kTunings[16].stringCount, 7);
    EXPECT_EQ(kTunings[24].notes[0], 31);
    int flagged = 0;
    for (const auto& row : kTunings)
        flagged += row.flag ? 1 : 0;
    EXPECT_EQ(flagged, 3);
}

TEST(Tuning, DropDIsLoadedAndRememberedAcrossInstances)
{
    settingsFile().deleteFile();
    {
        // This board lives only in the inner block, so it is gone before the second one loads the
        // file.
        auto board = makeStandaloneBoard();
        EXPECT_EQ(board->getTuningIndex(), 0) << "no settings file: standard";
        board->setTuningPreset(2);
        EXPECT_EQ(board->getTuningIndex(), 2);
        EXPECT_TRUE(settingsFile().existsAsFile()) << "saveSetting makes the folders";
    }
    auto again = makeStandaloneBoard();
    EXPECT_EQ(again->getTuningIndex(), 2);
    EXPECT_EQ(again->getSettings().getValue("tunerTuning"), "dropD");

    // The detector holds the strings highest first: 64, 59, 55, 50, 45, 38.
    quorvane_test::BoardHarness harness;
    harness.board->setTuningPreset(2);
    harness.prepare(48000.0, 512);
    harness.board->setTunerActive(true);
    // One second of 73.42 Hz, which is note 38: 69 + 12 * log2(73.42 / 440) = 38.0. That is the
    // string Drop D lowers; the standard one is 40.
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 73.42 * static_cast<double>(i) / 48000.0));
    harness.run(tone, &tone, 512);
    const auto reading = harness.board->readTuner();
    ASSERT_TRUE(reading.hasPitch);
    EXPECT_EQ(reading.targetNote, 38);
    EXPECT_EQ(reading.stringNumber, 6);
}

TEST(Tuning, ChoicesClampUnknownIdsSelectStandardAndRepeatsDoNotRewrite)
{
    settingsFile().deleteFile();
    auto board = makeStandaloneBoard();
    // Choices run from 0 to 2, so 5 ends at 2 and -3 ends at 0.
    board->setTuningPreset(5);
    EXPECT_EQ(board->getTuningIndex(), 2);
    board->setTuningPreset(-3);
    EXPECT_EQ(board->getTuningIndex(), 0);

    // Written straight to the settings, past the clamping in setTuningPreset. A new board that
    // reads an id it does not know starts at 0.
    board->saveSetting("tunerTuning", "bogus");
    EXPECT_EQ(makeStandaloneBoard()->getTuningIndex(), 0);

    board->setTuningPreset(1);
    const auto written = settingsFile().getLastModificationTime();
    // Dating the file back to 2000 makes a rewrite visible even if it came within the same clock
    // tick as the first write.
    settingsFile().setLastModificationTime(juce::Time(2000, 0, 1, 0, 0));
    board->setTuningPreset(1);
    EXPECT_EQ(settingsFile().getLastModificationTime(), juce::Time(2000, 0, 1, 0, 0)) << "unchanged choice, no write";
    EXPECT_NE(written, juce::Time());
}

TEST(Tuning, ReadingIsEmptyBeforeAnyAnalysis)
{
    quorvane_test::BoardHarness harness;
    harness.prepare(48000.0, 512);
    // No audio has run yet. An absent note is -1 because 0 is itself a valid MIDI note.
    const auto empty = harness.board->readTuner();
    EXPECT_FALSE(empty.hasPitch);
    EXPECT_EQ(empty.nearestNote, -1);
    EXPECT_EQ(empty.targetNote, -1);
}
} // namespace
