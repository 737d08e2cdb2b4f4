#pragma once

#include <juce_graphics/juce_graphics.h>

// Every font of the board is made here. JUCE 7 has no per-glyph fallback, so a text holding
// a glyph the chosen face lacks (Debian's default serif has no flat sign) is set in the
// DejaVu face of its kind instead.
namespace board::fonts
{
enum class Kind
{
    serif,
    sans,
    mono
};

// The platform's default face of a kind, at a design height; flags are juce::Font's.
juce::Font standard(Kind kind, float height, int flags = juce::Font::plain);

// "Georgia" where it is installed, else "DejaVu Serif".
juce::Font georgia(float height, int flags = juce::Font::plain);

// The DejaVu face of a kind (also what the picture generator letters with, so its output
// does not depend on which other fonts a machine has).
juce::Font dejaVu(Kind kind, float height, int flags = juce::Font::plain);

// The amp-capture pedal face's two roles: its serif (Georgia where installed) and its sans,
// DejaVu Sans, which carries the face's ▾, › and … as well.
inline juce::Font faceSerif(float height, int flags = juce::Font::plain) { return georgia(height, flags); }
inline juce::Font faceSans(float height, int flags = juce::Font::plain) { return dejaVu(Kind::sans, height, flags); }

// The font for one text: `base` unless the text needs a glyph only DejaVu carries.
juce::Font forText(const juce::String& text, const juce::Font& base, Kind kind);

// N pixels of extra letter spacing, as JUCE's kerning factor (a fraction of the height).
juce::Font tracked(juce::Font font, float pixels);
} // namespace board::fonts
