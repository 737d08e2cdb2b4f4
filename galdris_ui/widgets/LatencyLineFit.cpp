#include "galdris_ui/widgets/LatencyLineFit.h"

#include "board_ui/look/Fonts.h"
#include "galdris_ui/face/FaceStrings.h"
#include "galdris_ui/look/EngravedText.h"

namespace galdris_ui
{
LatencyLineFit fitLatencyLine(const juce::String& text, const juce::Font& font)
{
    LatencyLineFit fit;
    const int separator = text.indexOf(strings::statusSeparator);
    fit.first = separator < 0 ? text : text.substring(0, separator);
    fit.resampled = text.contains(strings::resampledMark);

    const float makerWidth = trackedTextWidth(strings::makerName, board::fonts::faceSerif(10.0f), 3.2f);
    fit.rightLimit = 10.0f + 180.0f - makerWidth / 2.0f - 8.0f;
    const float room = fit.rightLimit - fit.leftLimit;

    auto lineFont = font.withHeight(fit.fontHeight);
    fit.width = trackedTextWidth(fit.first, lineFont, fit.tracking);
    const int characters = fit.first.length();
    if (fit.width > room)
    {
        fit.tracking = juce::jmax(0.8f, 1.8f - (fit.width - room) / static_cast<float>(juce::jmax(1, characters - 1)));
        fit.width = trackedTextWidth(fit.first, lineFont, fit.tracking);
    }
    // The spacing does not shrink with the font, so the glyphs alone are scaled into what it
    // leaves; a few passes absorb the rounding of the glyph boxes. The spacing just set makes the
    // line as wide as the room up to float rounding, which is no reason to shrink.
    constexpr float slack = 1e-3f;
    for (int pass = 0; pass < 4 && fit.width > room + slack; ++pass)
    {
        const float spacing = fit.tracking * static_cast<float>(juce::jmax(0, characters - 1));
        const float glyphs = fit.width - spacing;
        const float wanted = room - spacing;
        const float factor = glyphs > 0.0f && wanted > 0.0f ? wanted / glyphs : room / fit.width;
        fit.fontHeight = juce::jlimit(0.1f, 10000.0f, fit.fontHeight * factor * (pass == 0 ? 1.0f : 0.99f));
        lineFont = font.withHeight(fit.fontHeight);
        fit.width = trackedTextWidth(fit.first, lineFont, fit.tracking);
    }

    const float low = fit.leftLimit + fit.width / 2.0f;
    fit.centreX = juce::jlimit(low, juce::jmax(low, fit.rightLimit - fit.width / 2.0f), 75.0f);
    return fit;
}
} // namespace galdris_ui
