/*
 * Starts from the built-in colours and replaces all three together, only when the environment
 * variable is set and can be read.
 */
#include "galdris_ui/look/Accent.h"

#include "tovrel/PaletteTokens.h"

#include <cstdlib>

namespace galdris_ui
{
Accent paletteAccent()
{
    Accent accent;
    if (const char* value = std::getenv("TOVREL_GALDRIS_PALETTE"))
        if (const auto colours = tovrel::readPaletteTokens(juce::String::fromUTF8(value)))
            accent.colours = *colours;
    return accent;
}
} // namespace galdris_ui
