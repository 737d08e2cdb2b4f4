#include "board_ui/look/SnapshotPng.h"

#include <gtest/gtest.h>

namespace
{
// The snapshot's own PNG writer must give back every pixel exactly through a standard decoder
// (which also checks the chunk checksums), from ARGB and RGB pictures alike (the board is opaque).
TEST(SnapshotPng, DecodesToTheSamePixels)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int width, height;
    };
    const Case cases[] = { { juce::Image::ARGB, 257, 33 }, { juce::Image::RGB, 1, 1 }, { juce::Image::RGB, 640, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        juce::Image image(c.format, c.width, c.height, true);
        juce::Random random(42);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) // noise and wrap-around differences to the left neighbour
                image.setPixelAt(x, y, juce::Colour(static_cast<juce::uint32>(random.nextInt()) | 0xFF000000u));

        juce::MemoryOutputStream png;
        ASSERT_TRUE(board::writeSnapshotPng(image, png));
        const auto decoded = juce::ImageFileFormat::loadFrom(png.getData(), png.getDataSize());
        ASSERT_TRUE(decoded.isValid());
        ASSERT_EQ(decoded.getBounds(), image.getBounds());
        EXPECT_FALSE(decoded.hasAlphaChannel());
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                mismatches += decoded.getPixelAt(x, y).getARGB() != image.getPixelAt(x, y).getARGB() ? 1 : 0;
        EXPECT_EQ(mismatches, 0);
    }

    juce::MemoryOutputStream out;
    EXPECT_FALSE(board::writeSnapshotPng({}, out)); // no picture, nothing written
    EXPECT_EQ(out.getDataSize(), 0u);
}
} // namespace
