/*
 * Splits a long text into lines, wraps them to the available columns and paints the band that the
 * clip asks for. layout has to run before there is anything to show, since the wrapped lines stay
 * empty until then; its setSize also gives the body its full scrolling height.
 */
#include "board_ui/sheets/NoticeLines.h"

#include "board_ui/look/Fonts.h"
#include "board_ui/look/Palette.h"

#include <cmath>

namespace board
{
NoticeLines::NoticeLines(const juce::String& text) : font(fonts::standard(fonts::Kind::mono, 11.0f))
{
    sourceLines.addLines(text); // CR, LF and CRLF each end a line
    // The lower bound keeps the division in layout away from zero.
    charWidth = std::max(1.0f, font.getStringWidthFloat("MMMMMMMMMM") / 10.0f);
    lineHeight = static_cast<int>(std::ceil(font.getHeight() * 1.35f));
}

juce::StringArray NoticeLines::wrap(const juce::StringArray& lines, int columns)
{
    columns = std::max(1, columns);
    juce::StringArray wrapped;
    for (const auto& line : lines)
    {
        juce::String rest = line;
        while (rest.length() > columns)
        {
            // Looking one character further accepts a space just after a full piece: with 5
            // columns "ab cd ef" cuts at 5 into "ab cd" and "ef". No space, or one at 0, forces a
            // hard cut, so the loop advances.
            int cut = rest.substring(0, columns + 1).lastIndexOfChar(' ');
            if (cut <= 0)
                cut = columns;
            wrapped.add(rest.substring(0, cut).trimEnd());
            rest = rest.substring(cut).trimStart();
        }
        wrapped.add(rest);
    }
    return wrapped;
}

std::pair<int, int> NoticeLines::visibleLines(int clipTop, int clipHeight, int height, int count)
{
    height = std::max(1, height);
    const int first = std::max(0, (clipTop - kPadding) / height);
    // The extra line covers one cut by the clip's lower edge: top 106, height 100 and 20-pixel
    // lines give 5 to 11.
    const int last = std::min((clipTop + clipHeight - kPadding) / height + 1, count - 1);
    return { first, last };
}

void NoticeLines::layout(int width)
{
    const int columns = std::max(kMinColumns, static_cast<int>(std::floor(static_cast<float>(width - 2 * kPadding) / charWidth)));
    if (columns != lastColumns)
    {
        lastColumns = columns;
        wrappedLines = wrap(sourceLines, columns);
    }
    setSize(width, wrappedLines.size() * lineHeight + 2 * kPadding);
}

void NoticeLines::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::notices::card));
    g.setColour(juce::Colour(palette::notices::text));
    g.setFont(font);
    const auto clip = g.getClipBounds();
    const auto [first, last] = visibleLines(clip.getY(), clip.getHeight(), lineHeight, wrappedLines.size());
    // drawSingleLineText takes the baseline, not the top, hence the ascent.
    const int ascent = static_cast<int>(std::floor(font.getAscent()));
    for (int i = first; i <= last; ++i)
        g.drawSingleLineText(wrappedLines[i], kPadding, kPadding + i * lineHeight + ascent);
}
} // namespace board
