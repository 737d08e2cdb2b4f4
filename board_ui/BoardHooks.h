#pragma once

#include <juce_core/juce_core.h>

// The board editor's test and screenshot switches, read once from the environment when an
// editor is built. Set means present, whatever the value.
struct BoardHooks
{
    bool snapshot = false;      // QUORVANE_BOARD_SNAPSHOT is set
    juce::String snapshotFolder; // its value: the folder that receives the picture
    bool persist = false;       // QUORVANE_BOARD_PERSIST starts with "1"
    bool tuner = false;         // QUORVANE_BOARD_TUNER reads as the integer 1
    bool coachOff = false;      // QUORVANE_BOARD_COACH starts with "0"
    bool coachForced = false;   // QUORVANE_BOARD_COACH reads as the integer 1

    static BoardHooks fromEnvironment();
};

// The picture of a snapshot run and the line printed when it cannot be written.
inline constexpr const char* kBoardSnapshotFile = "quorvane-board.png";
inline constexpr const char* kCoachSnapshotFile = "quorvane-coach.png";
inline constexpr const char* kTunerSnapshotFile = "quorvane-tuner.png";
inline constexpr const char* kSnapshotWriteFailed = "quorvane snapshot: could not write ";
