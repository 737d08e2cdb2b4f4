/*
 * Checks how the notice text is wrapped, laid out and painted. The first test calls the static
 * wrap with a fixed count of 20; the second drives layout, which derives the count from the width
 * and sets the height from the lines; the third checks which lines a clip selects and that
 * painting keeps to them.
 */
#include "board_ui/sheets/NoticeLines.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray lines(std::initializer_list<const char*> items)
{
    juce::StringArray out;
    for (const auto* item : items)
        out.add(juce::String::fromUTF8(item));
    return out;
}

juce::String repeated(const char* piece, int times)
{
    juce::String out;
    for (int i = 0; i < times; ++i)
        out << juce::String::fromUTF8(piece);
    return out;
}
} // namespace

TEST(NoticeLines, WrapsAtTheColumnCountOverCodePoints)
{
    // The cut falls at the last space among the first 21 characters, or after 20 when there is
    // none. In "aaaa bbbb cccc dddd eeee" that space is at index 19, so 19 characters stay; with
    // four spaces it is at index 20, and the space before it and those after it go too. A cut at a
    // leading space would give an empty line, so it does not count.
    const struct
    {
        const char* label;
        juce::StringArray source;
        juce::StringArray wrapped;
    } cases[] = {
        { "26 letters: hard cut", lines({ "abcdefghijklmnopqrstuvwxyz" }), lines({ "abcdefghijklmnopqrst", "uvwxyz" }) },
        { "space at index 20: cut there, dropped", lines({ "abcdefghijklmnopqrst uvw" }), lines({ "abcdefghijklmnopqrst", "uvw" }) },
        { "last space among the first 21", lines({ "aaaa bbbb cccc dddd eeee" }), lines({ "aaaa bbbb cccc dddd", "eeee" }) },
        { "a leading space is no cut point", lines({ " abcdefghijklmnopqrstuvwxyz" }), lines({ " abcdefghijklmnopqrs", "tuvwxyz" }) },
        { "exactly 20 stays whole", lines({ "abcdefghijklmnopqrst" }), lines({ "abcdefghijklmnopqrst" }) },
        { "spaces around the cut go", lines({ "aaaa bbbb cccc dddd    eeee" }), lines({ "aaaa bbbb cccc dddd", "eeee" }) },
        { "long lines cut repeatedly", lines({ "abcdefghijklmnopqrstabcdefghijklmnopqrstab" }),
          lines({ "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", "ab" }) },
        { "empty lines stay", lines({ "", "x", "" }), lines({ "", "x", "" }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(board::NoticeLines::wrap(c.source, 20), c.wrapped) << c.label;

    // 25 flats (three bytes each in UTF-8) are cut after 20 code points, not 20 bytes.
    const auto flats = board::NoticeLines::wrap(juce::StringArray(repeated("♭", 25)), 20);
    ASSERT_EQ(flats.size(), 2);
    EXPECT_EQ(flats[0], repeated("♭", 20));
    EXPECT_EQ(flats[1], repeated("♭", 5));
}

TEST(NoticeLines, LayoutWrapsByWidthAtLeastTwentyColumnsAndOnlyResizesAtTheSameCount)
{
    // Three kinds of line end are mixed, then comes a word and 200 letters without a space. The
    // last space before the cut is right after "four", so that word gets a line of its own and the
    // letters start at index 4.
    board::NoticeLines body("one\rtwo\nthree\r\nfour " + repeated("x", 200));
    body.layout(1000);
    const int wide = body.getColumns();
    EXPECT_GT(wide, 20);
    EXPECT_LT(wide, 200) << "the long line must wrap at this width";
    EXPECT_EQ(body.getWrappedLines()[0], "one");
    EXPECT_EQ(body.getWrappedLines()[1], "two") << "CR ends a line";
    EXPECT_EQ(body.getWrappedLines()[2], "three") << "CRLF ends one line, not two";
    EXPECT_EQ(body.getWrappedLines()[3], "four");
    // Twelve pixels are padding: the first line starts 6 px down and 6 px remain below the last.
    EXPECT_EQ(body.getHeight(), body.getWrappedLines().size() * body.getLineHeight() + 12);

    body.layout(10); // narrower than 20 columns of any font
    EXPECT_EQ(body.getColumns(), 20);
    EXPECT_EQ(body.getWidth(), 10);
    EXPECT_EQ(body.getWrappedLines()[4].length(), 20);

    const auto before = body.getWrappedLines();
    // An offset position shows that layout changes the size and leaves the place alone.
    body.setTopLeftPosition(3, 4);
    body.layout(11); // still 20 columns: the lines stay, the size follows
    EXPECT_EQ(body.getColumns(), 20);
    EXPECT_EQ(body.getWrappedLines(), before);
    EXPECT_EQ(body.getBounds(), juce::Rectangle<int>(3, 4, 11, before.size() * body.getLineHeight() + 12));

    board::NoticeLines empty("");
    empty.layout(400);
    EXPECT_EQ(empty.getHeight(), 12);
    EXPECT_TRUE(empty.getWrappedLines().isEmpty());
}

TEST(NoticeLines, PaintsOnlyTheLinesInTheClip)
{
    const int h = 15;
    const struct
    {
        int top, height, count, first, last;
    } cases[] = {
        { 0, 10 * h, 1000, 0, 10 },
        { 6 + 100 * h, 10 * h, 1000, 100, 111 },
        { 6 + 995 * h, 10 * h, 1000, 995, 999 },
        { 0, 100, 0, 0, -1 },
    };
    for (const auto& c : cases)
    {
        const auto [first, last] = board::NoticeLines::visibleLines(c.top, c.height, h, c.count);
        EXPECT_EQ(first, c.first) << c.top;
        EXPECT_EQ(last, c.last) << c.top;
        EXPECT_LE(last - first + 1, 12);
    }

    // Painted through a clip of ten lines in the middle of a thousand: the first line drawn
    // and the one just outside the band both show where they should.
    juce::String text;
    // Twenty characters fit even the smallest column count, so no line wraps and line n of the
    // text is line n of the body.
    for (int i = 0; i < 1000; ++i)
        text << "MMMMMMMMMMMMMMMMMMMM\n";
    board::NoticeLines body(text);
    body.layout(400);
    const int lineHeight = body.getLineHeight();
    juce::Image image(juce::Image::ARGB, 400, body.getHeight(), true);
    {
        juce::Graphics g(image);
        g.reduceClipRegion(0, 6 + 500 * lineHeight, 400, 10 * lineHeight);
        body.paint(g);
    }
    // Looks for a bright pixel in the line's band, near the left where the letters start;
    // untouched pixels are transparent black and count as dark.
    const auto inked = [&](int line) {
        for (int y = 6 + line * lineHeight; y < 6 + (line + 1) * lineHeight; ++y)
            for (int x = 6; x < 60; ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.5f)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(500));
    EXPECT_TRUE(inked(509));
    EXPECT_FALSE(inked(480)) << "outside the clip nothing is painted";
}
