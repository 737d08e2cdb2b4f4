#include "tovrel/ParseJson.h"

#include "platform/text/Utf8Text.h"

#include <cstring>

namespace tovrel
{
namespace
{
// Whether the run of digits from p (a number's integer part) fits a signed 64-bit integer: JUCE's
// parser adds the digits up in one before it looks for a fraction, and overflows beyond it.
bool integerPartFits(juce::String::CharPointerType p)
{
    while (*p == '0')
        ++p;
    static constexpr char largest[] = "9223372036854775807";
    char digits[sizeof largest] = {};
    std::size_t length = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (length == sizeof largest - 1)
            return false;
        digits[length++] = static_cast<char>(*p);
    }
    // Of as many digits as the largest, the byte order is the numbers' order.
    return length < sizeof largest - 1 || std::strcmp(digits, largest) <= 0;
}

// Nesting within maxJsonDepth and every number's integer part within 64 bits, outside strings.
bool withinParserLimits(const juce::String& text)
{
    int depth = 0;
    bool inString = false, escaped = false, inNumber = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        if (digit && ! inNumber && ! integerPartFits(p))
            return false;
        // A fraction's or exponent's digits belong to the number already checked.
        inNumber = digit || (inNumber && (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'));
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}
} // namespace

juce::var parseJson(const juce::String& text)
{
    // JSON is UTF-8. Bytes that are not (a reply or a file may hold anything) would send the
    // walks below, ours and JUCE's, past the end of the text.
    const auto* raw = text.toRawUTF8();
    if (! platform::isWellFormedUtf8(raw, std::strlen(raw)) || ! withinParserLimits(text))
        return {};
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return {};
    return result;
}
} // namespace tovrel
