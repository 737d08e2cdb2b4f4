#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// The service's one encoding for query values and form fields: ASCII letters, digits and
// "_-.~()" stay, every other UTF-8 byte becomes "%XX" (upper-case hex).
inline juce::String percentEncode(const juce::String& text) { return juce::URL::addEscapeChars(text, true, true); }

// name=value pairs in insertion order, both sides encoded, joined by "&".
inline juce::String encodePairs(const juce::StringPairArray& pairs)
{
    juce::StringArray written;
    for (int i = 0; i < pairs.size(); ++i)
        written.add(percentEncode(pairs.getAllKeys()[i]) + "=" + percentEncode(pairs.getAllValues()[i]));
    return written.joinIntoString("&");
}
} // namespace t3k::ui
