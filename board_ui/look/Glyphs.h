#pragma once

#include "board/TuningPreset.h"

#include <juce_core/juce_core.h>

// Every non-ASCII text the board draws, decoded from UTF-8 in one place (a plain literal
// would be read as Latin-1 by juce::String).
namespace board::glyphs
{
inline juce::String flat() { return juce::String::fromUTF8("\xE2\x99\xAD"); }         // U+266D
inline juce::String sharp() { return juce::String::fromUTF8("\xE2\x99\xAF"); }        // U+266F
inline juce::String resetArrow() { return juce::String::fromUTF8("\xE2\x86\xBA"); }   // U+21BA
inline juce::String backChevron() { return juce::String::fromUTF8("\xE2\x9D\xAE"); }  // U+276E
inline juce::String times() { return juce::String::fromUTF8("\xC3\x97"); }            // U+00D7
inline juce::String dropTriangle() { return juce::String::fromUTF8("\xE2\x96\xBE"); } // U+25BE
inline juce::String enDash() { return juce::String::fromUTF8("\xE2\x80\x93"); }       // U+2013
inline juce::String chevron() { return juce::String::fromUTF8("\xE2\x80\xBA"); }      // U+203A
inline juce::String ellipsis() { return juce::String::fromUTF8("\xE2\x80\xA6"); }     // U+2026
inline juce::String middleDot() { return juce::String::fromUTF8("\xC2\xB7"); }          // U+00B7
inline juce::String star() { return juce::String::fromUTF8("\xE2\x98\x85"); }              // U+2605
inline juce::String backAngle() { return juce::String::fromUTF8("\xE2\x80\xB9"); }         // U+2039
inline juce::String northEastArrow() { return juce::String::fromUTF8("\xE2\x86\x97"); }    // U+2197

// The tuning menu's separator between a tuning's name and its string notes.
inline juce::String tuningMenuSeparator() { return "  " + middleDot() + "  "; }

// The amp-capture pedal face's texts that hold one of the glyphs above.
inline juce::String presetsMenuLabel() { return "Presets " + dropTriangle(); }
inline juce::String presetsBarLabel() { return "PRESETS " + dropTriangle(); }
inline juce::String secondGuitaristLabel() { return "SECOND GUITARIST  " + chevron(); }
inline juce::String menuEllipsis() { return ellipsis(); }

// The library tray's favourites chip. DejaVu Serif has no star: it is set in the sans role only.
inline juce::String favoritesChipLabel() { return star() + " FAVORITES"; }

// The TONE3000 tone page's back link and web link, set in the sans role.
inline juce::String toneBackLabel(bool toBrowse) { return backAngle() + (toBrowse ? "  BROWSE" : "  MY TONE3000"); }
inline juce::String viewOnTone3000Label() { return "VIEW ON TONE3000 " + northEastArrow(); }

// The display name of a row of the tuning table ("E♭ Standard"); empty outside the table.
inline juce::String tuningName(int row)
{
    if (row < 0 || row >= kNumTunings)
        return {};
    return juce::String::fromUTF8(kTunings[static_cast<size_t>(row)].name);
}

// True when the text holds a character that only the DejaVu faces carry of the installed ones.
inline bool needsFallbackFace(const juce::String& text)
{
    for (const auto& glyph : { flat(), sharp(), resetArrow(), backChevron(), times(), dropTriangle(), enDash(),
                               chevron(), ellipsis(), star(), backAngle(), northEastArrow() })
        if (text.contains(glyph))
            return true;
    return false;
}
} // namespace board::glyphs
