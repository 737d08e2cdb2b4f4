/*
 * Checks the texts shown for a library entry: gear type, detail line, info line and display name.
 * Each test runs a table of inputs, fills only the entry fields its function is tested on and
 * compares the whole string, so spacing and separators count too.
 */
#include "galdris/library/EntryLabels.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using galdris::LibraryEntry;

// The separator between parts of the detail line: a middle dot as its two UTF-8 bytes, with two
// spaces on either side.
const std::string dot = "  \xC2\xB7  ";

TEST(EntryLabels, GearTypesTakeTheTableLabelOrTheTitleCaseRule)
{
    const struct
    {
        const char* type;
        const char* label;
    } cases[] = {
        { "amp", "Amp" },
        { "amp_cab", "Amp + cab" },
        { "pedal", "Pedal" },
        { "amp_pedal", "Pedal + amp" },
        { "amp_pedal_cab", "Full rig" },
        { "full_rig", "Full rig" },
        { "preamp", "Preamp" },
        { "Amp", "Amp" },          // not in the table: title case
        { "AMP_CAB", "Amp Cab" },  // the table is case-sensitive
        { "high_gain_head", "High Gain Head" },
        { "DI_box", "Di Box" },
        { "8x10", "8x10" },
        { "", "" },
        { "b\xC3\x84ss_AMP", "B\xC3\x84ss Amp" }, // the bytes of a UTF-8 letter pass unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(galdris::gearTypeLabel(c.type), c.label) << c.type;
}

TEST(EntryLabels, DetailLineJoinsPackGearAndToneType)
{
    const struct
    {
        const char* what;
        const char* pack;
        const char* make;
        const char* model;
        const char* tone;
        bool showPack;
        std::string line;
    } cases[] = {
        { "model names the make", "", "Brisk", "Brisk Duo", "", false, "Brisk Duo" },
        { "model without the make", "", "Brisk", "Duo", "", false, "Brisk Duo" },
        { "make only", "", "Brisk", "", "", false, "Brisk" },
        { "model only", "", "", "Duo", "", false, "Duo" },
        { "make inside the model, any case", "", "BRISK", "brisk duo", "", false, "brisk duo" },
        { "pack named after the gear hides it", "The brisk DUO pack", "Brisk", "Duo", "high_gain", true,
          "The brisk DUO pack" + dot + "high gain" },
        { "pack not shown keeps the gear", "The brisk DUO pack", "Brisk", "Duo", "", false, "Brisk Duo" },
        { "pack of another name", "Vintage", "Brisk", "Duo", "clean", true,
          "Vintage" + dot + "Brisk Duo" + dot + "clean" },
        { "tone type keeps its case", "", "", "", "High_Gain", false, "High Gain" },
        { "tone type only", "", "", "", "high_gain", true, "high gain" },
        { "all empty", "", "", "", "", true, "" },
    };
    for (const auto& c : cases)
    {
        LibraryEntry entry;
        entry.pack = c.pack;
        entry.gearMake = c.make;
        entry.gearModel = c.model;
        entry.toneType = c.tone;
        EXPECT_EQ(galdris::entryDetailLine(entry, c.showPack), c.line) << c.what;
    }
}

TEST(EntryLabels, InfoLineGivesTheRateInKilohertzToOneDecimalWithoutTrailingZeros)
{
    const struct
    {
        const char* format;
        double rate;
        const char* line;
    } cases[] = {
        { "NAM", 48000.0, "NAM  48 kHz" },   { "NAM", 44100.0, "NAM  44.1 kHz" }, { "AIDA-X", 96000.0, "AIDA-X  96 kHz" },
        { "NAM", 40000.0, "NAM  40 kHz" },   { "NAM", 22050.0, "NAM  22.1 kHz" }, { "NAM", 99960.0, "NAM  100 kHz" },
        { "IR", -1.0, "IR" },                { "IR", 0.0, "IR" },
    };
    for (const auto& c : cases)
    {
        LibraryEntry entry;
        entry.format = c.format;
        entry.trainedSampleRate = c.rate;
        EXPECT_EQ(galdris::entryInfoLine(entry), c.line) << c.rate;
    }
}

TEST(EntryLabels, DisplayNameIsTheEmbeddedNameElseTheFileNameWithoutItsLastExtension)
{
    const struct
    {
        const char* embedded;
        const char* fileName;
        const char* shown;
    } cases[] = {
        { "", "Clean.take2.nam", "Clean.take2" },
        { "Plexi Crunch", "plexi.nam", "Plexi Crunch" },
        { "", ".hidden", ".hidden" },
        { "", "noextension", "noextension" },
        { "", "cab.wav", "cab" },
    };
    for (const auto& c : cases)
    {
        LibraryEntry entry;
        entry.embeddedName = c.embedded;
        entry.fileName = c.fileName;
        EXPECT_EQ(galdris::entryDisplayName(entry), c.shown) << c.fileName;
    }
}
} // namespace
