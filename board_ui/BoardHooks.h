#pragma once

#include <juce_core/juce_core.h>

#include <optional>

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
    juce::String focus;         // QUORVANE_BOARD_FOCUS, empty when unset
    bool defaults = false;      // QUORVANE_BOARD_DEFAULTS starts with "1"
    std::optional<juce::String> amp; // QUORVANE_BOARD_AMP, when set
    std::optional<juce::String> cab; // QUORVANE_BOARD_CAB, when set
    bool ampOn = false;         // QUORVANE_BOARD_AMP_ON starts with "1"
    std::optional<int> engage;  // QUORVANE_BOARD_ENGAGE read as an integer, when set
    bool fakeBuiltInMic = false;    // QUORVANE_BOARD_FAKE_BUILTIN_MIC starts with "1"
    bool fakeNotBuiltInMic = false; // ... or with "0"
    bool updateChip = false;    // QUORVANE_BOARD_UPDATE_CHIP starts with "1"

    // The focus view a picture shows: a pedal kind read as JUCE reads integers ("abc" is 0),
    // -1 for none or for "galdris", which names the amp-capture pedal's face instead.
    static int focusKind(const juce::String& value);
    static bool focusOnAmp(const juce::String& value) { return value == "galdris"; }

    static BoardHooks fromEnvironment();
};

// The picture of a snapshot run and the line printed when it cannot be written.
inline constexpr const char* kBoardSnapshotFile = "quorvane-board.png";
inline constexpr const char* kCoachSnapshotFile = "quorvane-coach.png";
inline constexpr const char* kTunerSnapshotFile = "quorvane-tuner.png";
inline constexpr const char* kFocusSnapshotPrefix = "quorvane-focus-"; // then the pedal's id and ".png"
inline constexpr const char* kMicBlockSnapshotFile = "quorvane-micblock.png";
inline constexpr const char* kAmpFaceSnapshotFile = "quorvane-focus-galdris.png";
// The version the update chip's test state announces.
inline constexpr const char* kMadeUpUpdateVersion = "1.2.1";
inline constexpr const char* kSnapshotWriteFailed = "quorvane snapshot: could not write ";
