/*
 * Turns a face kind, a height and style flags into a juce::Font, choosing between the platform's
 * default faces, Georgia and the DejaVu family. A caller picks a base font, adds tracking if
 * wanted, then passes it with its text through the fallback check, which swaps the face when the
 * glyph helpers say so.
 */
#include "board_ui/look/Fonts.h"

#include "board_ui/look/Glyphs.h"

namespace board::fonts
{
namespace
{
juce::String dejaVuName(Kind kind)
{
    switch (kind)
    {
        case Kind::serif: return "DejaVu Serif";
        case Kind::mono: return "DejaVu Sans Mono";
        case Kind::sans: break;
    }
    return "DejaVu Sans";
}

// Listing the typefaces is slow, so the answer is kept; a Georgia installed later goes unnoticed
// until the next start.
bool georgiaInstalled()
{
    // Message thread in practice; a static local is still initialised once, thread-safely.
    static const bool installed = juce::Font::findAllTypefaceNames().contains("Georgia");
    return installed;
}
} // namespace

juce::Font standard(Kind kind, float height, int flags)
{
    switch (kind)
    {
        case Kind::serif: return juce::Font(juce::Font::getDefaultSerifFontName(), height, flags);
        case Kind::mono: return juce::Font(juce::Font::getDefaultMonospacedFontName(), height, flags);
        case Kind::sans: break;
    }
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, flags);
}

juce::Font georgia(float height, int flags)
{
    return juce::Font(georgiaInstalled() ? juce::String("Georgia") : dejaVuName(Kind::serif), height, flags);
}

juce::Font dejaVu(Kind kind, float height, int flags) { return juce::Font(dejaVuName(kind), height, flags); }

juce::Font forText(const juce::String& text, const juce::Font& base, Kind kind)
{
    if (! glyphs::needsFallbackFace(text))
        return base;
    auto font = dejaVu(kind, base.getHeight(), base.getStyleFlags());
    // The factor is relative to the height, which is unchanged, so tracking keeps its pixel width.
    font.setExtraKerningFactor(base.getExtraKerningFactor());
    return font;
}

juce::Font tracked(juce::Font font, float pixels)
{
    // 2 pixels at height 12 give a factor of about 0.167; the test avoids dividing by zero.
    if (font.getHeight() > 0.0f)
        font.setExtraKerningFactor(pixels / font.getHeight());
    return font;
}
} // namespace board::fonts
