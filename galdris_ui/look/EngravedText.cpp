/*
 * Draws letter-spaced labels that look cut into the panel. drawEngravedText rejects a label by a
 * cheap size guess, lays it out once, then paints that one arrangement several times, shifted up
 * and down, before the real colour goes on top. Layout runs add to a file-wide count, which is how
 * a skipped label can be told from a drawn one.
 */
#include "galdris_ui/look/EngravedText.h"

#include "galdris_ui/face/FaceColours.h"

#include <cmath>

namespace galdris_ui
{
namespace
{
int layouts = 0; // message thread only, as every painter

juce::String characterAt(const juce::String& text, int index) { return juce::String::charToString(text[index]); }

juce::Colour withAlphaOf(juce::uint32 colour, float alpha)
{
    return juce::Colour(colour).withAlpha(static_cast<juce::uint8>(juce::jlimit(0, 255, juce::roundToInt(alpha * 255.0f))));
}
} // namespace

juce::GlyphArrangement layoutTrackedText(const juce::String& text, const juce::Font& font, float centreX,
                                         float baselineY, float tracking)
{
    ++layouts;
    const int count = text.length(); // code points: juce::String indexes characters, not bytes
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
        total += font.getStringWidthFloat(characterAt(text, i)) + (i > 0 ? tracking : 0.0f);

    juce::GlyphArrangement glyphs;
    // Three characters 10 wide with tracking 2 total 34, so the line starts 17 left of centreX;
    // the tracking added after the last character moves no glyph.
    float x = centreX - total / 2.0f;
    const auto y = static_cast<float>(juce::roundToInt(baselineY));
    for (int i = 0; i < count; ++i)
    {
        const auto character = characterAt(text, i);
        glyphs.addLineOfText(font, character, x, y);
        x += font.getStringWidthFloat(character) + tracking;
    }
    return glyphs;
}

float trackedTextWidth(const juce::String& text, const juce::Font& font, float tracking)
{
    float total = 0.0f;
    for (int i = 0; i < text.length(); ++i)
    {
        juce::GlyphArrangement one;
        // Each character is laid out alone, so no kerning between neighbours enters the sum.
        one.addLineOfText(font, characterAt(text, i), 0.0f, 0.0f);
        total += one.getBoundingBox(0, -1, true).getWidth() + (i > 0 ? tracking : 0.0f);
    }
    return total;
}

void drawEngravedText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      float centreX, float baselineY, float tracking)
{
    const float h = font.getHeight();
    const auto n = static_cast<float>(text.length());
    // No glyph is measured here: ten characters at height 8 and tracking 1.6 give 116 wide, from
    // 12 above the baseline to 4 below.
    const float estimatedWidth = (std::abs(tracking) + 1.25f * h) * n;
    const juce::Rectangle<float> estimate(centreX - estimatedWidth / 2.0f, baselineY - 1.5f * h, estimatedWidth, 2.0f * h);
    if (! g.getClipBounds().intersects(estimate.getSmallestIntegerContainer()))
        return;

    const auto glyphs = layoutTrackedText(text, font, centreX, baselineY, tracking);
    const float r = colour.getFloatRed(), gr = colour.getFloatGreen(), b = colour.getFloatBlue();
    // Perceived brightness from 0 to 1: pure green gives 0.83 and counts as light, pure red gives
    // 0.49 and counts as dark.
    const float luminance = std::sqrt(0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
    const float a = colour.getFloatAlpha();
    const bool large = h >= 20.0f;
    const float offset = large ? 1.2f : 0.7f;

    const auto layer = [&](juce::uint32 layerColour, float alpha, float dy)
    {
        g.setColour(withAlphaOf(layerColour, alpha));
        glyphs.draw(g, juce::AffineTransform::translation(0.0f, dy));
    };
    // Light text leans on the shadow, dark text on the highlight; each strength is scaled by a, so
    // the relief fades with the text.
    if (luminance > 0.5f)
    {
        layer(colours::engraveShadow, (large ? 0.7f : 0.5f) * a, -offset);
        if (large)
            layer(colours::engraveShadow, 0.7f * a, -offset / 2.0f);
        layer(colours::engraveHighlight, (large ? 0.34f : 0.2f) * a, offset);
    }
    else
    {
        layer(colours::engraveShadow, 0.22f * a, -offset);
        layer(colours::engraveHighlight, 0.6f * a, offset);
    }
    g.setColour(colour);
    glyphs.draw(g);
}

int trackedLayoutCount() { return layouts; }
} // namespace galdris_ui
