#pragma once

#include <juce_graphics/juce_graphics.h>

// The face's letter-spaced, engraved labels: glyphs placed one by one, centred, with a shadow
// above and a highlight below whose strength follows the text colour's luminance.
namespace galdris_ui
{
// The characters of `text` placed one by one: the line centred on centreX, its baseline at
// baselineY rounded to a whole pixel (x is not rounded), `tracking` pixels between characters.
juce::GlyphArrangement layoutTrackedText(const juce::String& text, const juce::Font& font, float centreX,
                                         float baselineY, float tracking);

// A letter-spaced label's width: each character's own line-of-text box (white space included)
// plus the tracking before every character but the first.
float trackedTextWidth(const juce::String& text, const juce::Font& font, float tracking);

// One engraved line, centred on centreX with its baseline at baselineY. Returns at once when its
// estimated bounds lie outside the clip, so that panels may call it for every label they own.
void drawEngravedText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      float centreX, float baselineY, float tracking);

// How many times layoutTrackedText has run in this process: lets tests see the clip estimate skip work.
int trackedLayoutCount();
} // namespace galdris_ui
