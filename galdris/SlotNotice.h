#pragma once

#include <juce_core/juce_core.h>

namespace galdris
{
// The sentences the slot operations show the user when a file does not go into a slot.
namespace slotNotice
{
inline constexpr const char* chooseSecondAmpFirst = "Choose the second guitarist's amp first";
inline constexpr const char* captureOnCabinetSlot =
    "That is an amp capture, not a cabinet. Load it on the CAPTURE plate.";
inline constexpr const char* cabinetOnAmpSlot =
    "That is a cabinet, not an amp capture. Load it on the CABINET plate.";

// The name in double quotes followed by "\" is not in the library" (no full stop).
inline juce::String notInLibrary(const juce::String& name)
{
    return "\"" + name + "\" is not in the library";
}
} // namespace slotNotice
} // namespace galdris
