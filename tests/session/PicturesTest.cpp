#include "galdris/t3k/Pictures.h"
#include "tests/session/SessionFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using session_test::fileBytes;
using session_test::filled;
using session_test::pngHeader;

TEST(ScaleToFit, TheLongerSideAtMostTheSize)
{
    const struct
    {
        int width, height, newWidth, newHeight;
    } cases[] = { { 1000, 10, 480, 5 }, { 2000, 1, 480, 1 }, { 1, 2000, 1, 480 }, { 960, 720, 480, 360 },
                  { 480, 100, 480, 100 }, { 300, 20, 300, 20 } };
    for (const auto& c : cases)
    {
        const auto picture = filled(c.width, c.height, juce::Colours::red);
        const auto scaled = galdris::t3k::scaleToFit(picture, 480);
        EXPECT_EQ(scaled.getWidth(), c.newWidth) << c.width << "x" << c.height;
        EXPECT_EQ(scaled.getHeight(), c.newHeight) << c.width << "x" << c.height;
        EXPECT_EQ(scaled.getFormat(), picture.getFormat());
        if (c.newWidth == c.width && c.newHeight == c.height)
            EXPECT_TRUE(scaled == picture) << "the same image";
        else
            EXPECT_GT(scaled.getPixelAt(c.newWidth / 2, c.newHeight / 2).getRed(), 240) << "drawn from the picture";
    }
    EXPECT_FALSE(galdris::t3k::scaleToFit({}, 480).isValid());
}

TEST(TrimUniformBorder, CutsBandsOfTheCornerColourUpToTwoFifths)
{
    // Top bands of black over a checkered picture of 100 × 100; what remains.
    const struct
    {
        const char* name;
        int bandHeight;
        bool oddCorner;
        juce::Rectangle<int> kept;
    } cases[] = {
        { "a third", 33, false, { 0, 33, 100, 67 } },
        { "half", 50, false, { 0, 40, 100, 60 } },
        { "none", 0, false, { 0, 0, 100, 100 } },
        { "a corner unlike its neighbours", 0, true, { 0, 0, 100, 100 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto picture = filled(100, 100, juce::Colours::orange);
        for (int y = 0; y < 100; y += 10)
            for (int x = (y / 10) % 2 * 10; x < 100; x += 20)
                picture.clear({ x, y, 10, 10 }, juce::Colours::blue);
        picture.clear({ 0, 0, 100, c.bandHeight }, juce::Colours::black);
        if (c.oddCorner)
            picture.setPixelAt(0, 0, juce::Colours::white);
        const auto trimmed = galdris::t3k::trimUniformBorder(picture);
        EXPECT_EQ(trimmed.getBounds().withPosition(0, 0), c.kept.withPosition(0, 0));
        if (c.kept == picture.getBounds())
            EXPECT_TRUE(trimmed == picture) << "the same image";
        else
            EXPECT_EQ(trimmed.getPixelAt(0, 0), picture.getPixelAt(c.kept.getX(), c.kept.getY()));
    }
}

TEST(TrimUniformBorder, AFrameOnEverySideGoes)
{
    auto picture = filled(200, 100, juce::Colours::white);
    picture.clear({ 20, 10, 150, 70 }, juce::Colours::navy);
    const auto trimmed = galdris::t3k::trimUniformBorder(picture);
    EXPECT_EQ(trimmed.getWidth(), 150);
    EXPECT_EQ(trimmed.getHeight(), 70);
    EXPECT_EQ(trimmed.getPixelAt(0, 0), juce::Colours::navy);
    EXPECT_FALSE(galdris::t3k::trimUniformBorder({}).isValid());
}

TEST(DecodePicture, HeadersDeclaringTooManyPixelsAreRefused)
{
    const auto gif = [](int width, int height) {
        std::string bytes = "GIF89a";
        for (int v : { width, height })
        {
            bytes.push_back((char) (v & 0xFF));
            bytes.push_back((char) (v >> 8));
        }
        return bytes + std::string(32, '\0');
    };
    // A JPEG's frame header after an application segment.
    const auto jpeg = [](int width, int height) {
        std::string bytes("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC2\x00\x11\x08", 13);
        for (int v : { height, width })
        {
            bytes.push_back((char) (v >> 8));
            bytes.push_back((char) (v & 0xFF));
        }
        return bytes + std::string(32, '\0');
    };
    const struct
    {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> pixels;
    } cases[] = {
        { "PNG", pngHeader(20000, 20000), std::int64_t(400'000'000) },
        // Found by the reader fuzzer: sides past 2^31 overflowed the product.
        { "PNG with sides past 2^31", pngHeader(0xF5000000u, 0xFFFF0000u), std::numeric_limits<std::int64_t>::max() },
        { "GIF", gif(65535, 1000), std::int64_t(65'535'000) },
        { "JPEG", jpeg(8000, 6000), std::int64_t(48'000'000) },
        { "short PNG", pngHeader(1, 1).substr(0, 20), std::nullopt },
        { "JPEG without a frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt },
        { "text", "hello there, not a picture", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(galdris::t3k::declaredPixels(c.bytes.data(), c.bytes.size()), c.pixels);
        EXPECT_FALSE(galdris::t3k::decodePicture(juce::MemoryBlock(c.bytes.data(), c.bytes.size())).isValid());
    }
}

TEST(DecodePicture, PicturesOfTheThreeFormatsDecode)
{
    for (const bool jpeg : { false, true })
    {
        const auto bytes = fileBytes(filled(64, 32, juce::Colours::green), jpeg);
        EXPECT_EQ(galdris::t3k::declaredPixels(bytes.data(), bytes.size()), std::int64_t(64 * 32));
        const auto picture = galdris::t3k::decodePicture(juce::MemoryBlock(bytes.data(), bytes.size()));
        EXPECT_EQ(picture.getWidth(), 64);
        EXPECT_EQ(picture.getHeight(), 32);
    }
    // The smallest GIF: one transparent pixel.
    const unsigned char gif[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                  0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B };
    EXPECT_EQ(galdris::t3k::decodePicture(juce::MemoryBlock(gif, sizeof(gif))).getWidth(), 1);
}
// Found by the reader fuzzer: JUCE's decoders crash on these. Its PNG and JPEG readers let
// the libraries' error handlers return (a jump into a dead frame, a stack overrun); its GIF
// reader takes any LZW code size and any code. Each is now a null picture.
TEST(DecodePicture, DamagedPicturesAreRefusedWithoutCrashing)
{
    auto png = fileBytes(filled(24, 16, juce::Colours::red), false);
    png[40] = (char) (png[40] ^ 0x5A); // inside the image data: its checksum fails
    auto jpeg = fileBytes(filled(24, 16, juce::Colours::blue), true);
    jpeg.resize(jpeg.size() / 2);
    jpeg.insert(jpeg.end(), 5000, '\x8b');
    auto hugeTable = fileBytes(filled(24, 16, juce::Colours::blue), true);
    for (size_t i = 20; i + 1 < hugeTable.size() && i < 60; ++i)
        hugeTable[i] = '\xff';
    const std::string gifHead("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x02\x00", 25);
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "a PNG whose data fails its checksum", png },
        { "a JPEG cut off and filled with noise", jpeg },
        { "a JPEG with its tables overwritten", hugeTable },
        { "a GIF frame with an LZW code size of 65", gifHead + std::string(5700, 'A') },
        { "a GIF frame of no width", std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00,\x00\x00\x00\x00\x00\x00\x02\x00\x00\x02\x02\x84\x51\x00;", 28) },
        { "a GIF frame far larger than its screen", std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x84\x51\x00;", 28) },
        { "a GIF whose code points past the table", std::string("GIF89a\x02\x00\x02\x00\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\xfc\x0f\x00;", 28) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(galdris::t3k::decodePicture(juce::MemoryBlock(c.bytes.data(), c.bytes.size())).isValid()) << c.what;

    // The same pictures whole still decode, with their colours.
    const auto whole = fileBytes(filled(24, 16, juce::Colours::red), false);
    const auto picture = galdris::t3k::decodePicture(juce::MemoryBlock(whole.data(), whole.size()));
    ASSERT_EQ(picture.getWidth(), 24);
    EXPECT_EQ(picture.getPixelAt(5, 5).getRed(), 255);
    EXPECT_EQ(picture.getPixelAt(5, 5).getGreen(), 0);
}
} // namespace
