#pragma once

#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/Face.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace faceshot
{
// What a face picture is made from: the face's size, and the processor's channels, slot files
// and plain parameter values. Every mode that builds a face takes these options.
struct FaceOptions
{
    int width = 404;
    int height = 800;
    bool mono = false;
    std::vector<std::pair<int, juce::File>> slots;           // --slot N=FILE
    std::vector<std::pair<juce::String, float>> settings;    // --set ID=value (plain)
    int openTray = -1;                                       // --open tray=N
    bool demoLibrary = false;                                // --demo-library
    std::optional<juce::String> trayChip;                    // --tray-chip KEY
    std::optional<juce::String> traySearch;                  // --tray-search TEXT
    bool openSecond = false;                                 // --open second
    std::optional<galdris_ui::PresetPanel::Kind> openPanel;  // --open panel=save|rename|delete
    juce::String preset;                                     // --preset NAME
    std::optional<juce::String> t3kView;                     // --t3k [mine|browse|delete|splash|details:ID]; "" natural
    std::optional<juce::int64> t3kTap;                       // --t3k-tap MODEL: previewed on the tone page
    juce::Array<juce::File> trayImport;                      // --tray-import FILE...
    std::optional<juce::String> t3kChip;                     // --t3k-chip KEY: the chip of the TONE3000 view
    std::optional<juce::String> t3kSearch;                   // --t3k-search TEXT: the browse view's search
    int ticks = 10;
};

// Reads the options after the mode's own arguments; an error text for a malformed one.
std::optional<juce::String> parseFaceOptions(const juce::StringArray& arguments, FaceOptions& options);

// Prepares the processor at 48 kHz with blocks of 256 (one channel when mono), loads the slot
// files, sets the parameters and saves the sound as the named user preset when one is given
// (so the rename and delete cards have a preset to name); the failures, one line each.
juce::StringArray prepareProcessor(galdris::GaldrisProcessor& processor, const FaceOptions& options);

// The face's picture at its size after the options' ticks, with the tray (for slot 0 when only
// its chip, search, import or TONE3000 view is given), the second card or the preset card opened
// when asked. The files to import are handed to the tray's IMPORT through its chooser seam, as if
// chosen there, before the chip and the search; --t3k shows the tray's TONE3000 source, in the
// view the tray chooses or the one named, with --t3k-search and --t3k-chip applied, and waits for
// its lists and pictures.
juce::Image renderFace(galdris_ui::Face& face, const FaceOptions& options);
} // namespace faceshot
