/*
 * Checks the compiled-in resources through their lookups by index, file name and identifier, and
 * the contents those return. Expected names, sizes and alpha channels stand in a table whose row
 * number is the resource index, so the order is tested too. Other tests read the notices text,
 * compare a flag in the engine specs with the brightness of the pedal pictures, and use a
 * process-wide switch that hides the resources.
 */
#include "board/EngineSpec.h"
#include "board_ui/look/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
// What one picture must look like once decoded; alpha also asks for a transparent top left corner.
struct PictureRow
{
    const char* fileName;
    int width, height;
    bool alpha;
};

// The compiled-in table, in its order (the notices text is entry 23).
const PictureRow kPictures[] = {
    { "ravolt.png", 576, 1024, false },        { "dorne.png", 576, 1024, false },       { "lumiska.png", 576, 1024, false },
    { "tolva.png", 576, 1024, false },         { "nisk.png", 576, 1024, false },        { "fremola.png", 576, 1024, false },
    { "quen.png", 576, 1024, false },          { "selm.png", 576, 1024, false },        { "cork-dark-landscape.png", 1216, 832, false },
    { "knob.png", 348, 348, true },            { "foot.png", 330, 330, true },          { "nail_0.png", 132, 132, true },
    { "nail_1.png", 132, 132, true },          { "nail_2.png", 132, 132, true },        { "nail_3.png", 132, 132, true },
    { "plate_selm.png", 779, 499, true },      { "plate_dorne.png", 779, 499, true },   { "plate_quen.png", 779, 499, true },
    { "plate_tolva.png", 779, 499, true },     { "plate_fremola.png", 779, 499, true }, { "plate_ravolt.png", 779, 499, true },
    { "plate_nisk.png", 779, 499, true },      { "plate_lumiska.png", 779, 499, true },
};

// Data that is no picture gives an invalid image of width and height 0, so the size checks fail
// without a crash.
juce::Image decode(const char* data, int size) { return juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size)); }

// The identifier rule: letters, digits and underscores kept, the extension's dot an underscore.
juce::String identifierOf(const juce::String& fileName)
{
    // "cork-dark-landscape.png" loses its hyphens and becomes "corkdarklandscape_png", while
    // "nail_0.png" keeps its underscore and becomes "nail_0_png".
    const auto stem = fileName.upToLastOccurrenceOf(".", false, false);
    const auto extension = fileName.fromLastOccurrenceOf(".", false, false);
    return stem.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") + "_" + extension;
}

TEST(Resources, FileNameLookupIsExactAndCaseSensitive)
{
    int size = -1;
    const char* knob = board::resourceByFileName("knob.png", size);
    ASSERT_NE(knob, nullptr);
    const auto image = decode(knob, size);
    EXPECT_EQ(image.getWidth(), 348);
    EXPECT_EQ(image.getHeight(), 348);
    EXPECT_TRUE(image.hasAlphaChannel());

    for (const char* missing : { "Knob.png", "knob", "", "knob.png ", "resources/knob.png" })
    {
        // Starting from -1 shows that a failed lookup writes the 0 itself and does not leave the
        // size alone.
        size = -1;
        EXPECT_EQ(board::resourceByFileName(missing, size), nullptr) << missing;
        EXPECT_EQ(size, 0) << missing;
    }
}

// The colliding name works for a hash that multiplies by 31 and adds the next character: "ng" adds
// 110 x 31 + 103 = 3513 and "oH" adds 111 x 31 + 72 = 3513.
TEST(Resources, IdentifierLookupNeedsTheExactIdentifier)
{
    int corkSize = 0, size = -1;
    const char* cork = board::resourceByFileName("cork-dark-landscape.png", corkSize);
    ASSERT_NE(cork, nullptr);
    // This compares pointers, not text: both lookups must lead to the same stored data.
    EXPECT_EQ(board::resourceByName("corkdarklandscape_png", size), cork);
    EXPECT_EQ(size, corkSize);

    // "knob_poH" has the hash of "knob_png": a hash match alone must not find the knob.
    for (const char* missing : { "cork-dark-landscape.png", "", "knob_poH", "knob_pn", "KNOB_PNG", static_cast<const char*>(nullptr) })
    {
        size = -1;
        EXPECT_EQ(board::resourceByName(missing, size), nullptr) << (missing == nullptr ? "null" : missing);
        EXPECT_EQ(size, 0);
    }
}

TEST(Resources, PicturesDecodeAtTheirSizesAndLayoutsInTableOrder)
{
    // The notices text, the last entry, has no row. A different count must stop the test here,
    // since the loop would otherwise read past the rows or leave some unchecked.
    ASSERT_EQ(std::size(kPictures), static_cast<size_t>(board::kResourceCount - 1));
    for (int i = 0; i < board::kResourceCount - 1; ++i)
    {
        const auto& row = kPictures[i];
        SCOPED_TRACE(row.fileName);
        ASSERT_NE(board::resourceFileName(i), nullptr);
        EXPECT_STREQ(board::resourceFileName(i), row.fileName);
        EXPECT_EQ(juce::String(board::resourceIdentifier(i)), identifierOf(row.fileName));

        int size = 0;
        // The data is fetched with the table's own identifier, so this also proves that the
        // identifier at this index leads to the picture named beside it.
        const char* data = board::resourceByName(board::resourceIdentifier(i), size);
        ASSERT_NE(data, nullptr);
        const auto image = decode(data, size);
        EXPECT_EQ(image.getWidth(), row.width);
        EXPECT_EQ(image.getHeight(), row.height);
        EXPECT_EQ(image.hasAlphaChannel(), row.alpha);
        if (row.alpha) // transparent outside the drawn shape
        {
            EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        }
    }
    // One past the last index and one before the first: both ends must give null.
    EXPECT_EQ(board::resourceIdentifier(board::kResourceCount), nullptr);
    EXPECT_EQ(board::resourceFileName(-1), nullptr);
}

TEST(Resources, NoticesTextClosesWithItsRule)
{
    EXPECT_STREQ(board::resourceFileName(23), "ACKNOWLEDGEMENTS.txt");
    EXPECT_STREQ(board::resourceIdentifier(23), "ACKNOWLEDGEMENTS_txt");
    int size = 0;
    const char* data = board::resourceByFileName("ACKNOWLEDGEMENTS.txt", size);
    ASSERT_NE(data, nullptr);
    // Trailing white space is cut first so that the last entry is the last line with text, which
    // must be the rule of 78 equals signs.
    const auto lines = juce::StringArray::fromLines(juce::String::fromUTF8(data, size).trimEnd());
    ASSERT_GE(lines.size(), 2);
    EXPECT_FALSE(lines[0].trim().isEmpty());
    EXPECT_EQ(lines[lines.size() - 1], juce::String::repeatedString("=", 78));
}

// The tile letters light pictures in dark ink: the flag must match the picture.
TEST(Resources, LightFaceFlagMatchesThePedalPicture)
{
    for (const auto& spec : kEngineSpecs)
    {
        SCOPED_TRACE(spec.id);
        const auto image = board::resourceImage(juce::String(spec.id) + ".png");
        ASSERT_TRUE(image.isValid());
        // Every 16th pixel in both directions is enough for a mean: a picture of 576 x 1024 gives
        // 36 x 64 = 2304 samples. The validity check above also keeps the count from being zero.
        double brightness = 0.0;
        int count = 0;
        for (int y = 0; y < image.getHeight(); y += 16)
            for (int x = 0; x < image.getWidth(); x += 16, ++count)
                brightness += image.getPixelAt(x, y).getPerceivedBrightness();
        // A mean above 0.5 counts as light; exactly 0.5 counts as dark.
        EXPECT_EQ(spec.lightFace, brightness / count > 0.5) << brightness / count;
    }
}

TEST(Resources, HiddenLookupsFindNothing)
{
    // The switch outlasts this test, so it must be turned off again at the end. The checks in
    // between are EXPECT and not ASSERT for that reason: an ASSERT would return early and leave
    // the resources hidden from later tests.
    board::setResourcesHiddenForTesting(true);
    int size = -1;
    EXPECT_EQ(board::resourceByFileName("knob.png", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(board::resourceByName("knob_png", size), nullptr);
    EXPECT_FALSE(board::resourceImage("selm.png").isValid());
    board::setResourcesHiddenForTesting(false);
    // Shows that hiding is undone and that the null results above came from the switch, not from a
    // wrong name.
    EXPECT_NE(board::resourceByName("knob_png", size), nullptr);
}
} // namespace
