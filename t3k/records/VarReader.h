#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// How the catalogue's JSON members become fields: every rule takes any value, a missing one too.
namespace t3k::ui::var_reader
{
// Missing or null → fallback; anything else its text form.
juce::String string(const juce::var& object, const juce::Identifier& member, const juce::String& fallback = {});

// A number truncated toward zero, a boolean 1 or 0, a text its leading decimal number; all
// saturated at the int range. Anything else 0.
int integer(const juce::var& object, const juce::Identifier& member);
int toInt(const juce::var& value);

// The same for 64-bit values.
juce::int64 toInt64(const juce::var& value);

// An array's elements as names: an object's "name" or the element's text, trimmed, empty ones skipped.
std::vector<juce::String> names(const juce::var& object, const juce::Identifier& member);

// An array's elements as text, in order, none trimmed or skipped.
std::vector<juce::String> strings(const juce::var& object, const juce::Identifier& member);

// An array's elements, each converted in order; not an array → empty.
template <typename T>
std::vector<T> list(const juce::var& object, const juce::Identifier& member, const std::function<T(const juce::var&)>& convert)
{
    std::vector<T> out;
    if (const auto* array = object.getProperty(member, {}).getArray())
        for (const auto& element : *array)
            out.push_back(convert(element));
    return out;
}
} // namespace t3k::ui::var_reader
