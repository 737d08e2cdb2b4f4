/*
 * Gathers ASCII display texts as compile-time constants, so wording changes in one place. They are
 * inline, so every source file that includes the header shares one definition, and they are plain
 * pointers to literals that live as long as the program. Pieces with leading or trailing spaces
 * are meant to be joined to other text and carry their own spacing.
 */
#pragma once

#include <array>

// The text the amp-capture pedal's face shows (its non-ASCII texts are in board_ui/Glyphs.h).
namespace galdris_ui::strings
{
// The position in the list is the choice's index, so reordering changes which text a choice gets.
// The size is fixed at 3: a shorter list would still compile and leave a null pointer at the end.
inline constexpr std::array<const char*, 3> gateChoices { "OFF", "SOFT", "TIGHT" };

// Slot plates.
inline constexpr const char* noCabinet = "no cabinet";
inline constexpr const char* noCapture = "no capture loaded";
inline constexpr const char* cabinetHint = "CABINET";
inline constexpr const char* captureHint = "CAPTURE";
inline constexpr const char* clickToChoose = "CLICK TO CHOOSE";
inline constexpr const char* clickToReplace = "CLICK TO REPLACE";
inline constexpr const char* cabinetOff = "CAB OFF";
inline constexpr const char* ampOff = "AMP OFF";
inline constexpr const char* creatorPrefix = "by ";

// The face's one-line latency status.
inline constexpr const char* noCaptureStatus = "NO CAPTURE";
inline constexpr const char* zeroLatency = "ZERO LATENCY";
// The leading space lets a number stand directly in front, as in "1 SAMPLE LATENCY".
inline constexpr const char* oneSampleLatency = " SAMPLE LATENCY";
inline constexpr const char* samplesLatency = " SAMPLES LATENCY";
// Repeats statusSeparator followed by resampledMark, so a change to either must be made here too.
inline constexpr const char* resampledSuffix = "  .  RESAMPLED";
inline constexpr const char* statusSeparator = "  .  ";
inline constexpr const char* resampledMark = "RESAMPLED";

// The face's engravings and readouts.
inline constexpr const char* title = "GALDRIS";
inline constexpr const char* subtitle = "AMP & CAB";
inline constexpr const char* makerName = "TOVREL";
inline constexpr const char* faceVersion = "1.2.13";
inline constexpr std::array<const char*, 3> knobLabels { "INPUT", "SPREAD", "OUTPUT" };
inline constexpr const char* youLabel = "YOU";
inline constexpr const char* gateLabel = "GATE";
inline constexpr const char* bypassLabel = "BYPASS";
inline constexpr std::array<const char*, 3> modeLabels { "ONE AMP", "TWO AMPS", "TWO PLAYERS" };
inline constexpr const char* decibelSuffix = " dB";
inline constexpr const char* spreadCentre = "CENTRE";
inline constexpr const char* spreadWide = "% WIDE";
inline constexpr const char* inTheCapture = "in the capture";
inline constexpr const char* sameAsYou = "same as you";
inline constexpr const char* noCaptureShort = "no capture";
inline constexpr const char* manualPreset = "- Manual -";
inline constexpr const char* previousPreset = "<";
inline constexpr const char* nextPreset = ">";
} // namespace galdris_ui::strings
