/*
 * Splits at commas, then converts each piece to a number.
 */
#include "tovrel/PaletteTokens.h"

namespace tovrel
{
std::optional<std::array<juce::uint32, 3>> readPaletteTokens(const juce::String& value)
{
    juce::StringArray tokens;
    tokens.addTokens(value, ",", {});
    // Empty tokens count too: "FF112233,,FF445566" passes, its middle colour 0.
    if (tokens.size() != 3)
        return std::nullopt;
    std::array<juce::uint32, 3> colours {};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<juce::uint32>(tokens[static_cast<int>(i)].trim().getHexValue32());
    return colours;
}
} // namespace tovrel
