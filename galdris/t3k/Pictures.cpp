#include "galdris/t3k/Pictures.h"

#include "platform/web/WebAddress.h"
#include "platform/web/WebRequest.h"
#include "tovrel/StoppableRequest.h"

#include <png.h>
// libjpeg's header needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace galdris::t3k
{
namespace
{
const int matchTolerance = 20;

bool matches(juce::Colour pixel, juce::Colour reference)
{
    return std::abs((int) pixel.getRed() - (int) reference.getRed()) < matchTolerance
           && std::abs((int) pixel.getGreen() - (int) reference.getGreen()) < matchTolerance
           && std::abs((int) pixel.getBlue() - (int) reference.getBlue()) < matchTolerance;
}

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
}

int bigEndian16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

// JUCE's GIF decoder trusts the file: an LZW code size past 12 bits, a code beyond the table
// or a frame of no width writes outside its buffers, and a frame may ask for any size.
// So a GIF is decoded only when its blocks up to the first frame lie inside the bytes and that
// frame's codes are ones a sound encoder writes; the walk stops once the frame is full.
bool isSoundGif(const std::uint8_t* b, size_t size)
{
    size_t at = 13;
    if (size < at)
        return false;
    if ((b[10] & 0x80) != 0)
        at += 3 * (size_t(2) << (b[10] & 7));
    while (at < size)
    {
        const auto block = b[at++];
        if (block == 0x21) // an extension: its label, then sub-blocks up to an empty one
        {
            if (++at > size)
                return false;
            for (;;)
            {
                if (at >= size)
                    return false;
                const auto length = b[at++];
                if (length == 0)
                    break;
                at += length;
            }
            continue;
        }
        if (block != 0x2C)
            return false; // the trailer or anything else before the first frame: no picture
        if (at + 10 > size)
            return false;
        const std::int64_t width = b[at + 4] | (b[at + 5] << 8), height = b[at + 6] | (b[at + 7] << 8);
        const auto flags = b[at + 8];
        at += 9;
        if (width <= 0 || height <= 0 || width * height > maxPicturePixels)
            return false;
        if ((flags & 0x80) != 0)
            at += 3 * (size_t(2) << (flags & 7));
        if (at >= size)
            return false;
        const int minimumSize = b[at++];
        if (minimumSize < 1 || minimumSize > 8)
            return false;

        // The codes, least significant bit first, across the sub-blocks.
        std::vector<std::uint8_t> data;
        for (;;)
        {
            if (at >= size)
                return false;
            const auto length = b[at++];
            if (length == 0)
                break;
            if (at + length > size)
                return false;
            data.insert(data.end(), b + at, b + at + length);
            at += length;
        }
        const int clear = 1 << minimumSize, end = clear + 1;
        std::vector<std::int64_t> lengths(4096, 1);
        int codeSize = minimumSize + 1, next = clear + 2, previous = -1;
        std::int64_t pixels = 0;
        const std::int64_t wanted = width * height;
        size_t bit = 0;
        while (pixels < wanted && bit + (size_t) codeSize <= data.size() * 8)
        {
            int code = 0;
            for (int i = 0; i < codeSize; ++i, ++bit)
                code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;
            if (code == clear)
            {
                codeSize = minimumSize + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }
            if (code == end)
                break;
            if (previous < 0)
            {
                if (code > clear)
                    return false;
                pixels += 1;
                previous = code;
                continue;
            }
            if (code > next)
                return false;
            if (next < 4096)
            {
                lengths[(size_t) next] = (previous < clear ? 1 : lengths[(size_t) previous]) + 1;
                ++next;
                if (next >= (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            }
            pixels += code < clear ? 1 : lengths[(size_t) code];
            previous = code;
        }
        return true;
    }
    return false;
}

// JUCE's PNG reader over the system's libpng returns from libpng's error callback, which then
// jumps into a frame that has gone: any damaged PNG ends the process. libpng's own simplified
// reader keeps its errors inside and only says whether it worked.
juce::Image decodePng(const void* bytes, size_t size)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes, size) == 0)
        return {};
    png.format = PNG_FORMAT_RGBA;
    const auto stride = (size_t) PNG_IMAGE_ROW_STRIDE(png);
    std::vector<std::uint8_t> rgba;
    try
    {
        rgba.resize((size_t) PNG_IMAGE_BUFFER_SIZE(png, stride));
    }
    catch (const std::bad_alloc&)
    {
        png_image_free(&png);
        return {};
    }
    if (png_image_finish_read(&png, nullptr, rgba.data(), (png_int_32) stride, nullptr) == 0)
    {
        png_image_free(&png);
        return {};
    }
    const int width = (int) png.width, height = (int) png.height;
    juce::Image image(juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* row = rgba.data() + (size_t) y * stride;
        for (int x = 0; x < width; ++x, row += 4)
            pixels.setPixelColour(x, y, juce::Colour(row[0], row[1], row[2], row[3]));
    }
    return image;
}

// JUCE's JPEG reader lets libjpeg's error handler return, after which libjpeg goes on past the
// damage and writes over the stack. Here the handler jumps back out, as libjpeg requires.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}

// Only C frames lie between each setjmp and its longjmp, and every C++ object here is made
// before its setjmp, so none is skipped.
bool readJpegHeader(jpeg_decompress_struct& info, const void* bytes, size_t size)
{
    auto& errors = *reinterpret_cast<JpegErrors*>(info.err);
    if (setjmp(errors.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), (unsigned long) size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    return info.output_components == 3;
}

bool readJpegLines(jpeg_decompress_struct& info, juce::Image::BitmapData& pixels, std::uint8_t* line)
{
    auto& errors = *reinterpret_cast<JpegErrors*>(info.err);
    if (setjmp(errors.jump) != 0)
        return false;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        const int y = (int) info.output_scanline;
        JSAMPROW row = line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        for (int x = 0; x < (int) info.output_width; ++x)
            pixels.setPixelColour(x, y, juce::Colour(line[3 * x], line[3 * x + 1], line[3 * x + 2]));
    }
    jpeg_finish_decompress(&info);
    return true;
}

juce::Image decodeJpeg(const void* bytes, size_t size)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegQuiet;
    juce::Image image;
    if (readJpegHeader(info, bytes, size) && (std::int64_t) info.output_width * info.output_height <= maxPicturePixels
        && info.output_width > 0 && info.output_height > 0)
    {
        image = juce::Image(juce::Image::RGB, (int) info.output_width, (int) info.output_height, false);
        std::vector<std::uint8_t> line((size_t) info.output_width * 3);
        juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        if (! readJpegLines(info, pixels, line.data()))
            image = {};
    }
    jpeg_destroy_decompress(&info);
    return image;
}

std::optional<std::int64_t> jpegPixels(const std::uint8_t* b, size_t n)
{
    size_t i = 2;
    while (i < n)
    {
        if (b[i] != 0xFF)
            return std::nullopt;
        while (i < n && b[i] == 0xFF) // fill bytes
            ++i;
        if (i >= n)
            return std::nullopt;
        const int marker = b[i++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length follows
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // image data or its end before any frame header
        if (i + 2 > n)
            return std::nullopt;
        const int length = bigEndian16(b + i);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            if (i + 7 > n)
                return std::nullopt;
            return (std::int64_t) bigEndian16(b + i + 3) * (std::int64_t) bigEndian16(b + i + 5);
        }
        i += (size_t) length;
    }
    return std::nullopt;
}
} // namespace

juce::Image scaleToFit(const juce::Image& image, int maxSide)
{
    if (! image.isValid())
        return {};
    const int width = image.getWidth(), height = image.getHeight();
    const int longer = juce::jmax(width, height);
    if (longer <= maxSide)
        return image;
    const float factor = (float) maxSide / (float) longer;
    const int newWidth = juce::jmax(1, juce::roundToInt((float) width * factor));
    const int newHeight = juce::jmax(1, juce::roundToInt((float) height * factor));
    if (newWidth == width && newHeight == height)
        return image;
    juce::Image scaled(image.getFormat(), newWidth, newHeight, true, juce::SoftwareImageType());
    juce::Graphics g(scaled);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(image, juce::AffineTransform::scale((float) newWidth / (float) width,
                                                               (float) newHeight / (float) height));
    return scaled;
}

juce::Image trimUniformBorder(const juce::Image& image)
{
    if (! image.isValid())
        return {};
    const int w = image.getWidth(), h = image.getHeight();
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    const auto reference = pixels.getPixelColour(0, 0);
    // Every third pixel of a line, from..to (exclusive), read through pixelAt.
    const auto everyThirdMatches = [&](int from, int to, const auto& pixelAt) {
        for (int i = from; i < to; i += 3)
            if (! matches(pixelAt(i), reference))
                return false;
        return true;
    };
    // From the outer line inwards while the line matches, stopping at (not on) the limit.
    const auto inwards = [](int outer, int limit, const auto& lineMatches) {
        const int step = outer < limit ? 1 : -1;
        int line = outer;
        while (line != limit && lineMatches(line))
            line += step;
        return line;
    };

    // Rows first; columns are then read only between the rows kept.
    const auto rowMatches = [&](int y) {
        return everyThirdMatches(0, w, [&](int x) { return pixels.getPixelColour(x, y); });
    };
    const int top = inwards(0, 2 * h / 5, rowMatches);
    const int bottom = inwards(h - 1, 3 * h / 5 - 1, rowMatches) + 1;
    const auto columnMatches = [&](int x) {
        return everyThirdMatches(top, bottom, [&](int y) { return pixels.getPixelColour(x, y); });
    };
    const int left = inwards(0, 2 * w / 5, columnMatches);
    const int right = inwards(w - 1, 3 * w / 5 - 1, columnMatches) + 1;

    if (top == 0 && left == 0 && bottom == h && right == w)
        return image;
    return image.getClippedImage({ left, top, right - left, bottom - top });
}

std::optional<std::int64_t> declaredPixels(const void* bytes, size_t size)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    static const std::uint8_t png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (size >= 8 && std::memcmp(b, png, 8) == 0)
    {
        if (size < 24 || std::memcmp(b + 12, "IHDR", 4) != 0)
            return std::nullopt;
        // Each side is at most 2^31 - 1 in a valid PNG; a larger one declares too many pixels
        // (the product of two such sides would overflow).
        const auto width = bigEndian32(b + 16), height = bigEndian32(b + 20);
        if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
            return std::numeric_limits<std::int64_t>::max();
        return (std::int64_t) width * (std::int64_t) height;
    }
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return jpegPixels(b, size);
    if (size >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
    {
        if (size < 10)
            return std::nullopt;
        return (std::int64_t) (b[6] | (b[7] << 8)) * (std::int64_t) (b[8] | (b[9] << 8));
    }
    return std::nullopt;
}

juce::Image decodePicture(const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty() || (juce::int64) bytes.getSize() > maxPictureBytes)
        return {};
    // The decoders allocate the whole bitmap the header asks for before reading any pixel.
    const auto pixels = declaredPixels(bytes.getData(), bytes.getSize());
    if (! pixels.has_value() || *pixels <= 0 || *pixels > maxPicturePixels)
        return {};
    const auto* b = static_cast<const std::uint8_t*>(bytes.getData());
    if (b[0] == 0x89)
        return decodePng(b, bytes.getSize());
    if (b[0] == 0xFF)
        return decodeJpeg(b, bytes.getSize());
    if (b[0] == 'G' && ! isSoundGif(b, bytes.getSize()))
        return {};
    return juce::ImageFileFormat::loadFrom(bytes.getData(), bytes.getSize());
}

juce::MemoryBlock readPicture(const juce::String& address)
{
    // Checked here as well as in the request, so that a refused address costs no work at all.
    if (! platform::isAllowedWebAddress(address))
        return {};
    platform::WebRequest::Options options;
    options.address = address;
    options.timeoutMs = pictureTimeoutMs;
    options.maxBytes = maxPictureBytes;
    options.chunkBytes = 64 * 1024;
    platform::WebRequest request(std::move(options));
    auto response = tovrel::performStoppable(request);
    if (response.outcome != platform::WebRequest::Outcome::answered || response.status < 200 || response.status > 299)
        return {};
    return std::move(response.bytes);
}

juce::MemoryBlock tonePictureJpeg(const juce::String& url)
{
    if (url.isEmpty())
        return {};
    const auto picture = scaleToFit(trimUniformBorder(decodePicture(readPicture(url))), libraryPictureSide);
    juce::MemoryBlock jpeg;
    if (! picture.isValid())
        return jpeg;
    juce::JPEGImageFormat format;
    format.setQuality(libraryPictureQuality);
    bool written = false;
    {
        juce::MemoryOutputStream out(jpeg, false); // sizes the block to what was written when it ends
        written = format.writeImageToStream(picture, out);
    }
    if (! written)
        jpeg.reset();
    return jpeg;
}
} // namespace galdris::t3k
