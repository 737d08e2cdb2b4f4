/*
 * Checks outside bytes for well-formed UTF-8 and makes JUCE strings of them. The check and the
 * mending both walk the bytes with the same sequence decoder, so they agree on what is valid; text
 * that passes is converted directly, without the mending copy.
 */
#include "platform/text/Utf8Text.h"

namespace platform
{
namespace
{
// The length of the well-formed sequence that starts at i, or 0 when none does.
std::size_t sequenceLength(const unsigned char* b, std::size_t i, std::size_t size)
{
    const unsigned lead = b[i];
    if (lead < 0x80)
        return 1;
    std::size_t extra = 0;
    unsigned value = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        extra = 1, value = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        extra = 2, value = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        extra = 3, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    // Since i is below size, this subtraction cannot wrap, as a sum might.
    if (size - i - 1 < extra)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k)
    {
        if ((b[i + k] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b[i + k] & 0x3F);
    }
    // E2 82 AC decodes to 0x20AC and passes; E0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach, and is refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return extra + 1;
}
} // namespace

bool isWellFormedUtf8(const char* bytes, std::size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size;)
    {
        const auto length = sequenceLength(b, i, size);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

juce::String textFromUtf8(const char* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};
    if (isWellFormedUtf8(bytes, size))
        return juce::String::fromUTF8(bytes, static_cast<int>(size));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::string mended;
    mended.reserve(size + 16);
    for (std::size_t i = 0; i < size;)
    {
        if (const auto length = sequenceLength(b, i, size); length > 0)
        {
            mended.append(bytes + i, length);
            i += length;
        }
        else
        {
            mended.append("\xEF\xBF\xBD"); // U+FFFD REPLACEMENT CHARACTER
            // Only one byte is skipped, so a valid sequence right after it is kept; a cut-off E2
            // 82 at the end gives two replacement characters.
            ++i;
        }
    }
    return juce::String::fromUTF8(mended.data(), static_cast<int>(mended.size()));
}
} // namespace platform
