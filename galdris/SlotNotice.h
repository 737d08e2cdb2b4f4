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

// A downloaded model that could not be stored for its preview.
inline constexpr const char* previewNotWritten = "The preview could not be written.";
// Keeping a slot's preview when it plays none.
inline constexpr const char* nothingPreviewed = "Nothing is being previewed here.";

// A restored slot that played a preview the user never kept.
inline constexpr const char* findInTone3000 = "Find it in TONE3000.";
inline juce::String previewNotKept(const juce::String& name)
{
    if (name.isEmpty())
        return juce::String("A preview was not kept. ") + findInTone3000;
    return "\"" + name + "\" was a preview, not kept. " + findInTone3000;
}
} // namespace slotNotice
} // namespace galdris
