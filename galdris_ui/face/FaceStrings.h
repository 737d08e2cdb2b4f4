/*
 * Holds the face's display texts as inline constants, so every source that includes them shares
 * one definition. Some are whole labels, others are fragments joined to a name or number at run
 * time. Leading and trailing spaces in the fragments are therefore part of the wording.
 */
#pragma once

#include <array>

// The text the amp-capture pedal's face shows (its non-ASCII texts are in board_ui/look/Glyphs.h).
namespace galdris_ui::strings
{
// The array size is fixed in the type: removing a text without lowering the 3 would leave a null
// pointer in the last place. The same holds for the other arrays here.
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

// The preset menu and the preset card (their ellipses are in board_ui/look/Glyphs.h).
inline constexpr const char* noPresetsYet = "No presets yet";
// The menu builder appends the ellipsis, so the text itself carries none.
inline constexpr const char* saveAsNewPreset = "Save as new preset";
// This text and the plain rename and delete texts appear on disabled items, when no current preset
// is found in the store.
inline constexpr const char* saveOverPreset = "Save over preset";
inline constexpr const char* renamePreset = "Rename preset";
inline constexpr const char* deletePreset = "Delete preset";
// Ends in a space because the quoted preset name follows, as in: Save over "Lead".
inline constexpr const char* saveOverNamed = "Save over ";
inline constexpr const char* renameNamed = "Rename ";
inline constexpr const char* deleteNamed = "Delete ";
// Used as a save suggestion when the loaded amp gives no usable name; if it is taken, the next
// suggestion is "My preset 2".
inline constexpr const char* defaultPresetName = "My preset";
// Titles and actions list the same three operations in the same order, so a change to one array
// needs the matching change in the other.
inline constexpr std::array<const char*, 3> presetCardTitles { "SAVE PRESET", "RENAME PRESET", "DELETE PRESET" };
inline constexpr std::array<const char*, 3> presetCardActions { "SAVE", "RENAME", "DELETE" };
inline constexpr const char* cancel = "CANCEL";
inline constexpr const char* deleteQuestionEnd = "?";
inline constexpr const char* capturesStay = "Your captures stay in the library.";
inline constexpr const char* giveAName = "Give the preset a name";
inline constexpr const char* couldNotSave = "The preset could not be saved";
inline constexpr const char* couldNotRename = "The preset could not be renamed";
inline constexpr const char* couldNotDelete = "The preset could not be deleted";
// Starts with a space because the quoted name comes before it; the next text is the reverse and
// ends in one.
inline constexpr const char* notInPresets = " is not in your presets";
inline constexpr const char* alreadyCalled = "A preset is already called ";

// The SECOND GUITARIST card.
inline constexpr const char* secondTitle = "SECOND GUITARIST";
inline constexpr const char* nuanceHeading = "NUANCE";
inline constexpr const char* rigHeading = "THE RIG";
inline constexpr std::array<const char*, 9> secondKnobLabels { "TIME", "FEEL", "TUNE", "ATTACK", "HAND",
                                                               "PICKUP", "AUTO", "LEVEL", "MIX" };
inline constexpr const char* reset = "RESET";
inline constexpr const char* done = "DONE";
// The leading space lets a number stand directly in front.
inline constexpr const char* msBehind = " ms behind";
inline constexpr const char* lockedToYou = "locked to you";
inline constexpr const char* milliseconds = " ms";
inline constexpr const char* inTune = "in tune";
inline constexpr const char* cents = " cents";
inline constexpr const char* even = "even";
inline constexpr const char* asYou = "as you";
inline constexpr const char* dbHarder = " dB harder";
inline constexpr const char* dbSofter = " dB softer";
// Percent texts have no leading space, unlike the millisecond, cent and decibel ones, so the sign
// sits against the number.
inline constexpr const char* brighter = "% brighter";
inline constexpr const char* rounder = "% rounder";
inline constexpr const char* percent = "%";

// The face's one-line latency status.
inline constexpr const char* noCaptureStatus = "NO CAPTURE";
inline constexpr const char* zeroLatency = "ZERO LATENCY";
// Singular and plural are separate texts; both begin with a space to follow a count.
inline constexpr const char* oneSampleLatency = " SAMPLE LATENCY";
inline constexpr const char* samplesLatency = " SAMPLES LATENCY";
// Contains the same spaced dot as the separator below, so the two need to change together to keep
// the status line even.
inline constexpr const char* resampledSuffix = "  .  RESAMPLED";
inline constexpr const char* statusSeparator = "  .  ";
inline constexpr const char* resampledMark = "RESAMPLED";

// The face's engravings and readouts.
inline constexpr const char* title = "GALDRIS";
inline constexpr const char* subtitle = "AMP & CAB";
inline constexpr const char* makerName = "TOVREL";
// Written without the "v", which versionLabelText() puts in front of it.
inline constexpr const char* faceVersion = "1.2.13";
inline constexpr std::array<const char*, 3> knobLabels { "INPUT", "SPREAD", "OUTPUT" };
inline constexpr const char* youLabel = "YOU";
inline constexpr const char* gateLabel = "GATE";
inline constexpr const char* bypassLabel = "BYPASS";
inline constexpr std::array<const char*, 3> modeLabels { "ONE AMP", "TWO AMPS", "TWO PLAYERS" };
inline constexpr const char* decibelSuffix = " dB";
inline constexpr const char* spreadCentre = "CENTRE";
// Follows a whole percentage: a spread of 0.5 reads "50% WIDE", while values below 0.005 show the
// centre text instead.
inline constexpr const char* spreadWide = "% WIDE";
inline constexpr const char* inTheCapture = "in the capture";
inline constexpr const char* sameAsYou = "same as you";
inline constexpr const char* noCaptureShort = "no capture";
inline constexpr const char* manualPreset = "- Manual -";
inline constexpr const char* previousPreset = "<";
inline constexpr const char* nextPreset = ">";
} // namespace galdris_ui::strings
