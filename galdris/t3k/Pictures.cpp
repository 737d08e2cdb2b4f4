#include "galdris/t3k/Pictures.h"

#include "platform/WebAddress.h"
#include "platform/WebRequest.h"
#include "tovrel/WorkerPool.h"

#include <cstdlib>
#include <cstring>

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
    const auto rowMatches = [&](int y) {
        for (int x = 0; x < w; x += 3)
            if (! matches(pixels.getPixelColour(x, y), reference))
                return false;
        return true;
    };

    int top = 0;
    while (top < 2 * h / 5 && rowMatches(top))
        ++top;
    int bottom = h;
    while (bottom - 1 >= 3 * h / 5 && rowMatches(bottom - 1))
        --bottom;
    const auto columnMatches = [&](int x) {
        for (int y = top; y <= bottom - 1; y += 3)
            if (! matches(pixels.getPixelColour(x, y), reference))
                return false;
        return true;
    };
    int left = 0;
    while (left < 2 * w / 5 && columnMatches(left))
        ++left;
    int right = w;
    while (right - 1 >= 3 * w / 5 && columnMatches(right - 1))
        --right;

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
        return (std::int64_t) bigEndian32(b + 16) * (std::int64_t) bigEndian32(b + 20);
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
    tovrel::WorkerPool::setStopHandler([&request] { request.cancel(); });
    if (tovrel::WorkerPool::shouldStop()) // told before the handler was in place
        request.cancel();
    auto response = request.perform();
    tovrel::WorkerPool::setStopHandler({});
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
