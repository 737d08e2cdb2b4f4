/*
 * Converts loosely typed JSON members to text, integers and lists without failing on an unexpected
 * type. The integer readers all go through toInteger, which picks a rule by the value's type and
 * clamps to the target range; the list readers give an empty vector when the member is not an
 * array.
 */
#include "t3k/records/VarReader.h"

#include <cmath>
#include <limits>

namespace t3k::ui::var_reader
{
namespace
{
template <typename Int>
Int saturate(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr auto low = (double) std::numeric_limits<Int>::min();
    constexpr auto high = (double) std::numeric_limits<Int>::max();
    if (value <= low)
        return std::numeric_limits<Int>::min();
    // The 64-bit maximum rounds up to 2^63 as a double, so ">=" is needed to keep that value away
    // from the cast.
    if (value >= high)
        return std::numeric_limits<Int>::max();
    return (Int) value; // truncates toward zero
}

// Skips leading whitespace, takes one optional sign and stops at the first non-digit: " -12.9"
// gives -12, "1e3" gives 1 and "abc" gives 0.
template <typename Int>
Int leadingNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    // Accumulated toward the sign, so that the most negative value fits too.
    Int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (Int) (*p - '0');
        if (negative)
        {
            // Tested before multiplying, since signed overflow is undefined. For int, -214748364
            // followed by 8 just fits as the minimum; followed by 9 the limit becomes -214748363,
            // so the minimum is returned at once.
            if (value < (std::numeric_limits<Int>::min() + digit) / 10)
                return std::numeric_limits<Int>::min();
            value = (Int) (value * 10 - digit);
        }
        else
        {
            if (value > (std::numeric_limits<Int>::max() - digit) / 10)
                return std::numeric_limits<Int>::max();
            value = (Int) (value * 10 + digit);
        }
    }
    return value;
}

template <typename Int>
Int toInteger(const juce::var& value)
{
    if (value.isBool())
        return (bool) value ? 1 : 0;
    if (value.isInt() || value.isInt64())
    {
        const auto whole = (juce::int64) value;
        // Clamped while still 64 bits wide, so 3000000000 read as int gives 2147483647 instead of
        // wrapping.
        return (Int) juce::jlimit<juce::int64>(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), whole);
    }
    if (value.isDouble())
        return saturate<Int>((double) value);
    if (value.isString())
        return leadingNumber<Int>(value.toString());
    return 0;
}
} // namespace

juce::String string(const juce::var& object, const juce::Identifier& member, const juce::String& fallback)
{
    const auto value = object.getProperty(member, {});
    // An empty text is a value of its own and does not bring in the fallback.
    if (value.isVoid() || value.isUndefined())
        return fallback;
    return value.toString();
}

int toInt(const juce::var& value) { return toInteger<int>(value); }
juce::int64 toInt64(const juce::var& value) { return toInteger<juce::int64>(value); }
int integer(const juce::var& object, const juce::Identifier& member) { return toInt(object.getProperty(member, {})); }

std::vector<juce::String> names(const juce::var& object, const juce::Identifier& member)
{
    std::vector<juce::String> out;
    // The temporary var is gone after this line, but the pointer stays valid because the object
    // still holds the same reference-counted array.
    if (const auto* array = object.getProperty(member, {}).getArray())
        for (const auto& element : *array)
        {
            // An object without a name yields empty text and is dropped: [{"name":" A
            // "},{"id":3},"b"] gives "A" and "b".
            const auto name = (element.isObject() ? string(element, "name") : element.toString()).trim();
            if (name.isNotEmpty())
                out.push_back(name);
        }
    return out;
}

std::vector<juce::String> strings(const juce::var& object, const juce::Identifier& member)
{
    std::vector<juce::String> out;
    // Null elements are kept as empty text, so positions match the array.
    if (const auto* array = object.getProperty(member, {}).getArray())
        for (const auto& element : *array)
            out.push_back(element.toString());
    return out;
}
} // namespace t3k::ui::var_reader
