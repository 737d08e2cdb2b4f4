#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"

#include <gtest/gtest.h>

namespace
{
using board::fonts::Kind;

// Debian's default serif lacks the flat sign and JUCE 7 does not fall back per glyph, so
// texts holding one must be set in DejaVu, of the same kind, size, style and spacing.
TEST(BoardFonts, TextsWithRareGlyphsMoveToTheDejaVuFaceOfTheirKind)
{
    struct Case
    {
        juce::String text;
        Kind kind;
        juce::String expectedFace; // empty: the base face stays
    };
    const Case cases[] = {
        { board::glyphs::tuningName(1), Kind::serif, "DejaVu Serif" },
        { "C" + board::glyphs::sharp(), Kind::sans, "DejaVu Sans" },
        { board::glyphs::resetArrow() + " HOUSE", Kind::sans, "DejaVu Sans" },
        { "-12" + board::glyphs::enDash() + "12", Kind::mono, "DejaVu Sans Mono" },
        { "E Standard", Kind::serif, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.toStdString());
        const auto base = board::fonts::tracked(board::fonts::standard(c.kind, 13.0f, juce::Font::italic), 2.6f);
        const auto font = board::fonts::forText(c.text, base, c.kind);
        EXPECT_EQ(font.getTypefaceName(), c.expectedFace.isEmpty() ? base.getTypefaceName() : c.expectedFace);
        EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
        EXPECT_TRUE(font.isItalic());
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.2f); // 2.6 pixels at height 13
    }
}

TEST(BoardFonts, TuningNamesAreDecodedFromUtf8)
{
    const auto name = board::glyphs::tuningName(1);
    EXPECT_EQ(name.length(), 11); // "E♭ Standard": the flat is one character, not three bytes
    EXPECT_EQ(name[1], static_cast<juce::juce_wchar>(0x266D));
    EXPECT_EQ(board::glyphs::tuningName(0), "E Standard");
    EXPECT_TRUE(board::glyphs::tuningName(-1).isEmpty());
    EXPECT_TRUE(board::glyphs::tuningName(kNumTunings).isEmpty());
}

TEST(BoardFonts, GeorgiaFallsBackToDejaVuSerif)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    EXPECT_EQ(board::fonts::georgia(10.0f).getTypefaceName(), installed.contains("Georgia") ? "Georgia" : "DejaVu Serif");
    // The fallbacks must be real installed faces, or JUCE would quietly draw with another.
    EXPECT_TRUE(installed.contains("DejaVu Serif"));
    EXPECT_TRUE(installed.contains("DejaVu Sans"));
    EXPECT_TRUE(installed.contains("DejaVu Sans Mono"));
}
} // namespace
