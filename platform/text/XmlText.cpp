#include "platform/text/XmlText.h"

#include "platform/text/Utf8Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform
{
namespace
{
bool isSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// JUCE reads an entity up to the next ';' wherever it is, past quotes and markup, so only
// short ones ("&amp;", "&#38;") are taken; any other '&' makes the text unreadable.
bool entitiesAreShort(const char* text, std::size_t size)
{
    for (const auto* amp = static_cast<const char*>(std::memchr(text, '&', size)); amp != nullptr;
         amp = static_cast<const char*>(std::memchr(amp + 1, '&', size - static_cast<std::size_t>(amp + 1 - text))))
    {
        std::size_t i = static_cast<std::size_t>(amp - text) + 1, length = 0;
        if (i < size && text[i] == '#')
            ++i;
        while (i < size && length <= 10
               && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= '0' && text[i] <= '9')))
            ++i, ++length;
        if (length == 0 || length > 10 || i >= size || text[i] != ';')
            return false;
    }
    return true;
}

// Inside a tag JUCE passes over comments and processing instructions as if they were spaces.
std::size_t pastSpace(const char* text, std::size_t size, std::size_t i);

// The characters JUCE's parser takes into tag and attribute names; every byte of a multi-byte
// character counts as one, as JUCE takes letters of any script.
bool isNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '-' || c == ':'
           || c == '.' || u >= 0x80;
}

// The index just past the first `what` at or after from, or size when there is none.
std::size_t pastNext(const char* text, std::size_t size, std::size_t from, const char* what)
{
    const auto length = std::strlen(what);
    for (std::size_t i = from; i + length <= size; ++i)
        if (std::memcmp(text + i, what, length) == 0)
            return i + length;
    return size;
}
std::size_t pastSpace(const char* text, std::size_t size, std::size_t i)
{
    for (;;)
    {
        while (i < size && isSpace(text[i]))
            ++i;
        if (i + 3 < size && std::memcmp(text + i, "<!--", 4) == 0)
            i = pastNext(text, size, i + 4, "-->");
        else if (i + 1 < size && text[i] == '<' && text[i + 1] == '?')
            i = pastNext(text, size, i + 2, "?>");
        else
            return i;
    }
}
} // namespace

bool isReadableXml(const char* text, std::size_t size, int maxDepth)
{
    if (size == 0)
        return true;
    if (!isWellFormedUtf8(text, size) || !entitiesAreShort(text, size))
        return false;
    int depth = 0;
    std::size_t i = 0;
    while (i < size)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        const auto rest = size - i;
        if (rest >= 4 && std::memcmp(text + i, "<!--", 4) == 0)
            i = pastNext(text, size, i + 4, "-->");
        else if (rest >= 9 && std::memcmp(text + i, "<![CDATA[", 9) == 0)
            i = pastNext(text, size, i + 9, "]]>");
        else if (rest >= 2 && text[i + 1] == '?')
            i = pastNext(text, size, i + 2, "?>");
        else if (rest >= 2 && (text[i + 1] == '!' || text[i + 1] == '/'))
        {
            if (text[i + 1] == '/' && depth > 0)
                --depth;
            i = pastNext(text, size, i + 2, ">");
        }
        else
        {
            // An element: its name (JUCE allows white space after the '<'), then its attributes.
            ++i;
            while (i < size && isSpace(text[i]))
                ++i;
            if (i >= size || !isNameChar(text[i]))
                continue;
            while (i < size && isNameChar(text[i]))
                ++i;
            if (++depth > maxDepth)
                return false;
            for (;;)
            {
                i = pastSpace(text, size, i);
                if (i + 1 < size && text[i] == '/' && text[i + 1] == '>')
                {
                    i += 2;
                    --depth;
                    break;
                }
                if (i < size && text[i] == '>')
                {
                    ++i;
                    break;
                }
                if (i >= size || !isNameChar(text[i]))
                {
                    --depth; // JUCE ends the element here, without children
                    break;
                }
                while (i < size && isNameChar(text[i]))
                    ++i;
                i = pastSpace(text, size, i);
                if (i >= size || text[i] != '=')
                {
                    if (i < size)
                        ++i; // JUCE has read the character it found instead
                    --depth;
                    break;
                }
                i = pastSpace(text, size, i + 1);
                if (i >= size || (text[i] != '"' && text[i] != '\''))
                {
                    --depth;
                    break;
                }
                const char quote = text[i];
                const auto* close = static_cast<const char*>(std::memchr(text + i + 1, quote, size - i - 1));
                i = close == nullptr ? size : static_cast<std::size_t>(close - text) + 1;
            }
        }
    }
    return true;
}

bool isReadableXmlState(const void* data, int sizeInBytes, int maxDepth)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto word = [bytes](int at) {
        return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8)
               | (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    // JUCE's magic number for XML states, read the way it reads it.
    if (data == nullptr || sizeInBytes <= 8 || word(0) != 0x21324356u)
        return true;
    const auto length = static_cast<std::int32_t>(word(4));
    if (length <= 0)
        return true;
    const auto size = static_cast<std::size_t>(std::min(sizeInBytes - 8, length));
    const auto* text = reinterpret_cast<const char*>(bytes + 8);
    // The text ends at its first zero byte, as the string JUCE makes of it does.
    const auto* zero = static_cast<const char*>(std::memchr(text, 0, size));
    return isReadableXml(text, zero == nullptr ? size : static_cast<std::size_t>(zero - text), maxDepth);
}
} // namespace platform
