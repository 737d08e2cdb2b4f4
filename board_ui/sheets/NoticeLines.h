#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace board
{
// The notices text as the sheet shows it: the source lines wrapped to a column count from one
// measured character width, and only the lines inside the clip painted, so a text of some
// thousand lines scrolls cheaply. Message thread.
class NoticeLines : public juce::Component
{
public:
    static constexpr int kMinColumns = 20;
    static constexpr int kPadding = 6; // around the text, in pixels

    explicit NoticeLines(const juce::String& text);

    // Wraps each line at `columns` code points: at the last space among the first columns + 1,
    // else hard; trailing spaces of a piece and leading spaces of its rest are dropped.
    static juce::StringArray wrap(const juce::StringArray& sourceLines, int columns);
    // The first and last wrapped line a clip band (top, height) touches, for `count` lines;
    // last < first when there is nothing to paint.
    static std::pair<int, int> visibleLines(int clipTop, int clipHeight, int lineHeight, int count);

    // Re-wraps for a width when its column count changed, and sizes the body to the lines.
    void layout(int width);
    void paint(juce::Graphics& g) override;

    const juce::StringArray& getWrappedLines() const { return wrappedLines; }
    int getLineHeight() const { return lineHeight; }
    int getColumns() const { return lastColumns; }

private:
    juce::Font font;
    juce::StringArray sourceLines;
    juce::StringArray wrappedLines;
    float charWidth = 7.0f;
    int lineHeight = 15;
    int lastColumns = -1;
};
} // namespace board
