/*
 * Encodes a picture as PNG by hand: header fields and compressed rows are built in memory, then
 * written as checksummed chunks after the signature. Nothing reaches the caller's stream until
 * compression has succeeded, but a failing write afterwards can leave a partial file behind a
 * false result.
 */
#include "board_ui/look/SnapshotPng.h"

#include <array>
#include <cstdint>

namespace board
{
namespace
{
// Can be chained: start with 0 and pass the previous result back in. The inversion on leaving is
// undone by the one on entering, so two calls give the checksum of the joined bytes.
std::uint32_t crc32(std::uint32_t crc, const void* data, size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries {};
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    crc = ~crc;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// The length counts the body alone, while the checksum covers type and body. The array has five
// elements for the literal's terminator, of which four are written.
bool writeChunk(juce::OutputStream& out, const char (&type)[5], const juce::MemoryBlock& body)
{
    std::uint32_t crc = crc32(0, type, 4);
    crc = crc32(crc, body.getData(), body.getSize());
    return out.writeIntBigEndian(static_cast<int>(body.getSize())) && out.write(type, 4) && out.write(body.getData(), body.getSize())
           && out.writeIntBigEndian(static_cast<int>(crc));
}
} // namespace

bool writeSnapshotPng(const juce::Image& image, juce::OutputStream& out)
{
    if (! image.isValid())
        return false;
    const int width = image.getWidth(), height = image.getHeight();

    juce::MemoryOutputStream header;
    header.writeIntBigEndian(width);
    header.writeIntBigEndian(height);
    const std::uint8_t layout[] = { 8, 2, 0, 0, 0 }; // 8 bits, RGB, deflate, adaptive filters, no interlace
    header.write(layout, sizeof(layout));

    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream deflate(compressed, 1); // zlib-wrapped, fastest level
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        // One filter byte plus three per pixel: a width of 2560 needs 7681 bytes.
        juce::HeapBlock<std::uint8_t> row(static_cast<size_t>(1 + 3 * width));
        for (int y = 0; y < height; ++y)
        {
            row[0] = 1; // "Sub": each byte minus its left neighbour, which suits smooth pictures
            // Restarts at zero for each row, because PNG treats the pixel left of the first as 0.
            std::uint8_t previous[3] = { 0, 0, 0 };
            for (int x = 0; x < width; ++x)
            {
                const auto colour = pixels.getPixelColour(x, y);
                const std::uint8_t rgb[3] = { colour.getRed(), colour.getGreen(), colour.getBlue() };
                for (int c = 0; c < 3; ++c)
                {
                    // Wraps modulo 256: 10 after 250 is stored as 16, and a decoder gets 250 + 16
                    // = 266, which is 10 again.
                    row[static_cast<size_t>(1 + 3 * x + c)] = static_cast<std::uint8_t>(rgb[c] - previous[c]);
                    previous[c] = rgb[c];
                }
            }
            if (! deflate.write(row.get(), static_cast<size_t>(1 + 3 * width)))
                return false;
        }
        // In JUCE this finishes the zlib stream, so it must come after the last row and before the
        // compressed block is read.
        deflate.flush();
    }

    const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    return out.write(signature, sizeof(signature)) && writeChunk(out, "IHDR", header.getMemoryBlock())
           && writeChunk(out, "IDAT", compressed.getMemoryBlock()) && writeChunk(out, "IEND", {});
}
} // namespace board
