/*
 * Keeps the fixed table of guitar tunings as MIDI notes and turns one of the board's choice
 * numbers into a table row, matching by id text so that the table's row order and the order of the
 * choices stay independent.
 */
#include "board/TuningPreset.h"

#include <cstring>

// The row count has to equal kNumTunings. Extra rows would not compile, while missing ones would
// be zero-filled with a null id, which strcmp in findTuningRow() must not be given. Six-string
// rows end in a padding 0, so loops over the notes have to stop at stringCount.
const std::array<TuningPreset, kNumTunings> kTunings { {
    { "std", "E Standard", { 40, 45, 50, 55, 59, 64, 0 }, 6, false, 0, false, nullptr },
    { "down1", "E\u266D Standard", { 39, 44, 49, 54, 58, 63, 0 }, 6, false, 0, true, "half down" },
    { "down2", "D Standard", { 38, 43, 48, 53, 57, 62, 0 }, 6, false, 0, true, "whole down" },
    { "down3", "C\u266F Standard", { 37, 42, 47, 52, 56, 61, 0 }, 6, false, 0, false, nullptr },
    { "down4", "C Standard", { 36, 41, 46, 51, 55, 60, 0 }, 6, false, 0, true, nullptr },
    { "down5", "B Standard", { 35, 40, 45, 50, 54, 59, 0 }, 6, false, 0, false, nullptr },
    { "down6", "A\u266F Standard", { 34, 39, 44, 49, 53, 58, 0 }, 6, false, 0, false, nullptr },
    { "dropD", "Drop D", { 38, 45, 50, 55, 59, 64, 0 }, 6, false, 1, false, nullptr },
    { "dropCs", "Drop C\u266F", { 37, 44, 49, 54, 58, 63, 0 }, 6, false, 1, false, nullptr },
    { "dropC", "Drop C", { 36, 43, 48, 53, 57, 62, 0 }, 6, false, 1, false, nullptr },
    { "dropB", "Drop B", { 35, 42, 47, 52, 56, 61, 0 }, 6, false, 1, false, nullptr },
    { "dadgad", "DADGAD", { 38, 45, 50, 55, 57, 62, 0 }, 6, false, 2, false, nullptr },
    { "openD", "Open D", { 38, 45, 50, 54, 57, 62, 0 }, 6, false, 2, false, nullptr },
    { "openG", "Open G", { 38, 43, 50, 55, 59, 62, 0 }, 6, false, 2, false, nullptr },
    { "openE", "Open E", { 40, 47, 52, 56, 59, 64, 0 }, 6, false, 2, false, nullptr },
    { "openC", "Open C", { 36, 43, 48, 55, 60, 64, 0 }, 6, false, 2, false, nullptr },
    { "7std", "7 B Standard", { 35, 40, 45, 50, 55, 59, 64 }, 7, true, 3, false, nullptr },
    { "7half", "7 A\u266F Standard", { 34, 39, 44, 49, 54, 58, 63 }, 7, true, 3, false, "half down" },
    { "7dropA", "7 Drop A", { 33, 40, 45, 50, 55, 59, 64 }, 7, true, 3, false, nullptr },
    { "7whole", "7 A Standard", { 33, 38, 43, 48, 53, 57, 62 }, 7, true, 3, false, "whole down" },
    { "dropAs", "Drop A\u266F", { 34, 41, 46, 51, 55, 60, 0 }, 6, false, 1, false, nullptr },
    { "ddropD", "Double Drop D", { 38, 45, 50, 55, 59, 62, 0 }, 6, false, 1, false, nullptr },
    { "openA", "Open A", { 40, 45, 52, 57, 61, 64, 0 }, 6, false, 2, false, nullptr },
    { "7dropGs", "7 Drop G\u266F", { 32, 39, 44, 49, 54, 58, 63 }, 7, true, 3, false, nullptr },
    { "7dropG", "7 Drop G", { 31, 38, 43, 48, 53, 57, 62 }, 7, true, 3, false, nullptr },
} };

int findTuningRow(int choice)
{
    // Checked before kTuningChoices is indexed; with three choices, 3 already gives -1.
    if (choice < 0 || choice >= static_cast<int>(kTuningChoices.size()))
        return -1;
    // Compares characters, not pointers, since the two arrays hold separate literals. Choice 2 is
    // "dropD", which is found at row 7.
    for (int row = 0; row < kNumTunings; ++row)
        if (std::strcmp(kTunings[static_cast<size_t>(row)].id, kTuningChoices[static_cast<size_t>(choice)]) == 0)
            return row;
    // Reached when a choice's id has no row; test for -1 before indexing kTunings.
    return -1;
}
