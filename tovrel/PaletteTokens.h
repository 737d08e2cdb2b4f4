#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace tovrel
{
// Reads a palette override such as "FFF0D596, FFC39B46 ,FF6F5320": exactly three
// comma-separated tokens, each trimmed and read as full 32-bit ARGB hex (non-hex characters
// are skipped, so "0x" and "#" prefixes read the same; six digits give alpha 0). Any other
// token count gives nothing. The face's accent and the update chip share it.
std::optional<std::array<juce::uint32, 3>> readPaletteTokens(const juce::String& value);
} // namespace tovrel
