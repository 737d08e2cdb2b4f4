/*
 * Turns the metadata of a library entry into short display strings: a title, a detail line, a
 * format line and a gear label. Each function builds a new string and leaves the entry unchanged.
 * Letter case is changed for ASCII letters only, so multi-byte UTF-8 characters stay whole.
 */
#include "galdris/library/EntryLabels.h"

#include "galdris/library/Library.h"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

namespace galdris
{
namespace
{
// ASCII only: std::toupper on a char is undefined for the bytes of UTF-8 characters.
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "_" read as a space; the first letter of each word upper case, the others lower case.
std::string titleCase(std::string text)
{
    bool wordStart = true;
    for (auto& c : text)
    {
        if (c == '_')
            c = ' ';
        // The underscore is already a space here, so it also starts a new word: "HI_GAIN" becomes
        // "Hi Gain".
        c = wordStart ? upperAscii(c) : lowerAscii(c);
        wordStart = c == ' ';
    }
    return text;
}

std::string underscoresAsSpaces(std::string text)
{
    for (auto& c : text)
        if (c == '_')
            c = ' ';
    return text;
}

const char* const detailSeparator = "  \xC2\xB7  "; // two spaces, a middle dot, two spaces
} // namespace

std::string gearTypeLabel(const std::string& gearType)
{
    static const std::array<std::pair<const char*, const char*>, 7> labels { {
        { "amp", "Amp" },
        { "amp_cab", "Amp + cab" },
        { "pedal", "Pedal" },
        { "amp_pedal", "Pedal + amp" },
        { "amp_pedal_cab", "Full rig" },
        { "full_rig", "Full rig" },
        { "preamp", "Preamp" },
    } };
    for (const auto& [type, label] : labels)
        if (gearType == type)
            return label;
    return titleCase(gearType);
}

std::string entryDisplayName(const LibraryEntry& entry)
{
    if (!entry.embeddedName.empty())
        return entry.embeddedName;
    const auto dot = entry.fileName.rfind('.');
    // A dot at position 0 starts a hidden name, not an extension, so ".nam" stays whole, while
    // "a.b.nam" gives "a.b".
    if (dot == std::string::npos || dot == 0)
        return entry.fileName;
    return entry.fileName.substr(0, dot);
}

std::string entryDetailLine(const LibraryEntry& entry, bool showPack)
{
    std::vector<std::string> parts;
    if (showPack && !entry.pack.empty())
        parts.push_back(entry.pack);

    std::string gear;
    // The make is put in front only when the model does not contain it, in any ASCII case: "acme"
    // with "Acme 50" gives "Acme 50", but "Acme" with "Fifty" gives "Acme Fifty".
    if (entry.gearModel.empty())
        gear = entry.gearMake;
    else if (entry.gearMake.empty() || lowerCopy(entry.gearModel).find(lowerCopy(entry.gearMake)) != std::string::npos)
        gear = entry.gearModel;
    else
        gear = entry.gearMake + " " + entry.gearModel;
    // A pack named after the gear does not repeat it.
    if (!gear.empty() && (!showPack || lowerCopy(entry.pack).find(lowerCopy(gear)) == std::string::npos))
        parts.push_back(gear);

    if (!entry.toneType.empty())
        parts.push_back(underscoresAsSpaces(entry.toneType));

    std::string line;
    for (const auto& part : parts)
    {
        if (!line.empty())
            line += detailSeparator;
        line += part;
    }
    return line;
}

std::string kiloHertzText(double sampleRate)
{
    std::array<char, 64> digits {};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), sampleRate / 1000.0,
                                       std::chars_format::fixed, 1);
    // A value too long for the buffer yields an empty text instead of cut-off digits.
    if (written.ec != std::errc())
        return {};
    std::string text(digits.data(), written.ptr);
    // The decimal point stops the loop, so zeros of the whole part survive: 100000 Hz is written
    // "100.0", then cut to "100." and at last "100".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string entryInfoLine(const LibraryEntry& entry)
{
    auto line = entry.format;
    // readMeta stores -1 when the sidecar has no rate, which this test leaves out.
    if (entry.trainedSampleRate > 0.0)
        line += "  " + kiloHertzText(entry.trainedSampleRate) + " kHz";
    return line;
}
} // namespace galdris
