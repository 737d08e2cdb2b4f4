/*
 * Checks how a nameplate fits a name into its room, first through the static helpers that break,
 * shrink and test text, then through a whole plate. Expected widths are measured with the font
 * itself rather than written as numbers, so the cases follow the metrics the font has on the
 * machine. A plate's layout is read from nameLayout after painting, so each case sets the content,
 * renders and only then compares.
 */
#include "board_ui/look/Fonts.h"
#include "board_ui/look/Glyphs.h"
#include "galdris_ui/widgets/Nameplate.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::Nameplate;

juce::Font serif(float h) { return board::fonts::faceSerif(h, juce::Font::italic); }

TEST(NameplateFitting, WrapLinesBreaksAfterItsBreakCharacters)
{
    const auto font = serif(12.0f);
    const juce::String text = "Dark_Crunch-v2/Plus+Edge";
    const juce::StringArray pieces { "Dark_", "Crunch-", "v2/", "Plus+", "Edge" };
    float widest = 0.0f;
    for (const auto& piece : pieces)
        widest = juce::jmax(widest, font.getStringWidthFloat(piece));
    // Half a unit of slack lets the widest piece fit; the next loop proves that no two neighbours
    // do, without which the expected pieces would not follow.
    const float width = widest + 0.5f;
    for (int i = 0; i + 1 < pieces.size(); ++i) // the width holds one piece, never two
        ASSERT_GT(font.getStringWidthFloat(pieces[i] + pieces[i + 1]), width);
    EXPECT_EQ(Nameplate::wrapLines(text, font, width), pieces);

    const struct
    {
        const char* text;
        const char* expected; // lines joined by "|"
        juce::String fitting; // the width holds exactly this
    } cases[] = {
        { "Amp Rig", "Amp|Rig", "Amp " },      // a space at a line's start is skipped, trailing blanks trimmed
        { "   Lead   Tone  ", "Lead|Tone", "Lead  " },
    };
    for (const auto& c : cases)
    {
        // Room for the first word and the blanks given, with 0.1 to spare for rounding, but not
        // for the second word.
        const float w = font.getStringWidthFloat(c.fitting) + 0.1f;
        EXPECT_EQ(Nameplate::wrapLines(c.text, font, w).joinIntoString("|"), c.expected) << c.text;
    }

    // Without a break position a word is cut where it stops fitting.
    const juce::String word = "Supercalifragilistic";
    // Six letters fit and the seventh does not; the joined lines below must give the word back
    // without a lost letter or an added hyphen.
    const float narrow = font.getStringWidthFloat("Superc") + 0.1f;
    const auto lines = Nameplate::wrapLines(word, font, narrow);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Superc");
    EXPECT_EQ(lines.joinIntoString(""), word);
    for (const auto& line : lines)
        EXPECT_LE(font.getStringWidthFloat(line), narrow);
}

TEST(NameplateFitting, WrapAndShrinkTakesTheFewestLinesAndFailsBelowTheMinimum)
{
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    const auto font = serif(12.0f);
    const juce::String text = "Dark_Crunch-v2/Plus+Edge";
    const float full = font.getStringWidthFloat(text);

    Nameplate::TextLayout chosen;
    ASSERT_TRUE(Nameplate::wrapAndShrink(g, text, font, 8.0f, { 0, 0, full + 1.0f, 40.0f }, 3, &chosen));
    EXPECT_EQ(chosen.lines, 1);
    EXPECT_FLOAT_EQ(chosen.height, 12.0f);

    // A little too wide at 12, the same line at a smaller height beats two lines.
    ASSERT_TRUE(Nameplate::wrapAndShrink(g, text, font, 8.0f, { 0, 0, full * 0.9f, 40.0f }, 3, &chosen));
    EXPECT_EQ(chosen.lines, 1);
    // At 0.9 of the width the line needs a height near 10.8, well above the minimum of 8.
    EXPECT_LT(chosen.height, 12.0f);

    // Room for one line's height only at the minimum: no wrap can fit.
    EXPECT_FALSE(Nameplate::wrapAndShrink(g, text, font, 11.0f, { 0, 0, full * 0.5f, 12.0f }, 3, &chosen));
    // Room for two lines: wraps.
    ASSERT_TRUE(Nameplate::wrapAndShrink(g, text, font, 11.0f, { 0, 0, full * 0.6f, 25.0f }, 3, &chosen));
    // One line at 0.6 of the width would need about 7.2, below the minimum of 11, while 25 leaves
    // room for two lines at 11 or more.
    EXPECT_EQ(chosen.lines, 2);
}

TEST(NameplateFitting, FitsWithoutEllipsisOnlyWhenJuceKeepsTheTextWhole)
{
    const auto font = serif(12.0f);
    const juce::Rectangle<float> box(0, 0, 60, 14);
    EXPECT_TRUE(Nameplate::fitsWithoutEllipsis("Plexi", font, box, 1, 1.0f));
    EXPECT_FALSE(Nameplate::fitsWithoutEllipsis("A rather long capture name indeed", font, box, 1, 1.0f));
    EXPECT_TRUE(Nameplate::fitsWithoutEllipsis("Wait...", font, box, 1, 1.0f)); // its own dots
    EXPECT_TRUE(Nameplate::fitsWithoutEllipsis("Hold" + board::glyphs::ellipsis(), font, box, 1, 1.0f));
}

// A plate of the tested size filled in one step. The picture comes as a path, and an empty path
// leaves the plate without one.
struct NamePlate : Nameplate
{
    NamePlate(const juce::String& shownName, const juce::String& picturePath)
    {
        setBounds(0, 0, 148, 70);
        setContent(shownName, "NAM", true, {});
        setPicture(picturePath);
    }
};

void paint(Nameplate& plate) { galdris_ui_test::render(plate); }

// Letters added until the name is wider than the room at that height.
juce::String widerThan(float room, float height)
{
    juce::String text = "Plexi";
    // Stops at the first x too many, so the name is only slightly too wide and needs little
    // shrinking.
    while (serif(height).getStringWidthFloat(text) <= room)
        text += "x";
    return text;
}

TEST(NameplateFitting, LongNamesShrinkThenWrapBeforeAnyEllipsis)
{
    const juce::TemporaryFile pictureFile(".jpg");
    {
        juce::Image image(juce::Image::RGB, 40, 40, true);
        // Closed at the end of this block, so that the whole picture is on disk before a plate
        // reads it.
        juce::FileOutputStream stream(pictureFile.getFile());
        ASSERT_TRUE(juce::JPEGImageFormat().writeImageToStream(image, stream));
    }
    const auto picture = pictureFile.getFile().getFullPathName();

    // The name's room: the plate less 16 without a picture; with one, the strip after the
    // 54-wide picture and its divider (93) less 12.
    const float room = 148.0f - 16.0f, pictureRoom = 148.0f - 55.0f - 12.0f;
    juce::String farTooLong;
    for (int i = 0; i < 30; ++i)
        farTooLong += "Capture ";

    // widerThan(room, 17) gives a name a shade too wide at 17, so the height must land below it,
    // hence 16.99. The names measured at 13 and 9.5 are still a shade too wide there, yet stay on
    // one line at that height without an ellipsis.
    const struct
    {
        const char* what;
        bool withPicture;
        juce::String name;
        float lowest, highest; // the chosen font height
        int fewestLines, mostLines;
        bool ellipsis;
    } cases[] = {
        { "a little too wide: one line, shrunk", false, widerThan(room, 17.0f), 13.0f, 16.99f, 1, 1, false },
        { "would need less than 13: one line at 13", false, widerThan(room, 13.0f), 13.0f, 13.0f, 1, 1, false },
        { "too wide even at 13: wrapped, whole", false, "Dark_Crunch-v2/Plus+Edge Rhythm Tight Low Gain Boosted Takes",
          8.0f, 13.0f, 2, 4, false },
        { "far too long for any wrap: the ellipsis at last", false, farTooLong.trim(), 0.0f, 17.0f, 1, 4, true },
        { "picture, a little too wide: one line, shrunk", true, widerThan(pictureRoom, 12.0f), 9.5f, 11.99f, 1, 1, false },
        { "picture, would need less than 9.5: one line at 9.5", true, widerThan(pictureRoom, 9.5f), 9.5f, 9.5f, 1, 1,
          false },
        { "picture, too wide even at 9.5: wrapped, whole", true, "Dark_Crunch-v2/Plus+Edge Rhythm Tight", 7.0f, 9.5f, 2, 4,
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NamePlate plate(c.name, c.withPicture ? picture : juce::String());
        // The picture decides which room applies, so a failed decode must stop the test here.
        ASSERT_EQ(plate.picture.isValid(), c.withPicture);
        paint(plate);
        EXPECT_GE(plate.nameLayout.height, c.lowest - 1e-3f);
        EXPECT_LE(plate.nameLayout.height, c.highest + 1e-3f);
        EXPECT_GE(plate.nameLayout.lines, c.fewestLines);
        EXPECT_LE(plate.nameLayout.lines, c.mostLines);
        EXPECT_EQ(plate.nameLayout.ellipsis, c.ellipsis);
    }
}
} // namespace
