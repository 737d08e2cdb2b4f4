#include "tovrel/ParseJson.h"

#include "platform/text/Utf8Text.h"

#include <cstring>

namespace tovrel
{
namespace
{
bool nestsWithinLimit(const juce::String& text)
{
    int depth = 0;
    bool inString = false, escaped = false;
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
    if (! platform::isWellFormedUtf8(raw, std::strlen(raw)) || ! nestsWithinLimit(text))
        return {};
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return {};
    return result;
}
} // namespace tovrel
