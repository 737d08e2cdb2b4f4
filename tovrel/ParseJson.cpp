#include "tovrel/ParseJson.h"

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
    if (! nestsWithinLimit(text))
        return {};
    juce::var result;
    if (juce::JSON::parse(text, result).failed())
        return {};
    return result;
}
} // namespace tovrel
