/*
 * Maps the catalogue's format and gear codes to kinds, caller-supplied values, stream requests and
 * printed labels. Format codes are lowered before comparing, while gear codes are matched exactly
 * as given.
 */
#include "galdris/t3k/CatalogueFormats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace galdris::t3k
{
namespace
{
std::string lowered(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for a negative char, which a
    // non-ASCII byte can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char) std::tolower(c); });
    return text;
}
} // namespace

int formatKind(const std::string& format)
{
    const auto lower = lowered(format);
    if (lower == "nam" || lower == "aida-x")
        return 1;
    return lower == "ir" ? 2 : 0;
}

int pickByFormat(const std::string& format, int namValue, int otherValue, int irValue)
{
    const auto lower = lowered(format);
    if (lower == "nam")
        return namValue;
    // A negative irValue means "no separate value": with otherValue 5, an irValue of -1 gives 5
    // and 0 gives 0.
    if (lower == "ir")
        return irValue >= 0 ? irValue : otherValue;
    return otherValue;
}

std::vector<StreamSpec> formatsForSlot(bool capturesSlot, const std::string& key)
{
    if (! capturesSlot)
        return { { "ir", {}, -1 } };
    const std::string gears = key.empty() || key == "all" ? std::string() : key;
    return { { "nam", gears, 2 }, { "aida-x", gears, -1 } };
}

juce::String gearLabel(const juce::String& gear)
{
    static const std::array<std::pair<const char*, const char*>, 6> labels { {
        { "amp", "AMP" },
        { "amp-cab", "AMP + CAB" },
        { "pedal", "PEDAL" },
        { "cab", "CAB" },
        { "space", "SPACE" },
        { "full-rig", "FULL RIG" },
    } };
    for (const auto& [code, label] : labels)
        if (gear == code)
            return label;
    // Reached only by codes outside the table: "bass-amp" becomes "BASS AMP".
    return gear.replaceCharacter('-', ' ').toUpperCase();
}
} // namespace galdris::t3k
