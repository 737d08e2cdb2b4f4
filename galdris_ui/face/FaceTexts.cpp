/*
 * Formats parameter values and the version label as short display texts, taking the fixed wording
 * from the shared strings.
 */
#include "galdris_ui/face/FaceTexts.h"

#include "galdris_ui/face/FaceStrings.h"

#include <cmath>
#include <cstdlib>

namespace galdris_ui
{
juce::String knobReadout(const juce::String& id, float v)
{
    if (id == "input" || id == "output")
    {
        // Maps 0 to 1 onto -12 to +12 and rounds to one decimal: 0.75 becomes 6.0 and reads "+6.0
        // dB".
        double d = std::round(10.0 * (static_cast<double>(v) * 24.0 - 12.0)) / 10.0;
        if (std::abs(d) < 0.05)
            d = 0.0; // also turns a rounded -0.0 into 0.0
        return (d > 0.05 ? "+" : "") + juce::String(d, 1) + strings::decibelSuffix;
    }
    if (id == "spread")
        return v < 0.005f ? juce::String(strings::spreadCentre) : juce::String(juce::roundToInt(100.0f * v)) + strings::spreadWide;
    if (id == "mix")
        return juce::String(juce::roundToInt(100.0f * v));
    // An id without a readout gives an empty text.
    return {};
}

juce::String versionLabelText()
{
    if (const char* hide = std::getenv("TOVREL_FACE_VERSION_HIDE"); hide != nullptr && hide[0] == '1')
        return {};
    const char* text = std::getenv("TOVREL_FACE_VERSION_TEXT");
    // An empty variable counts as unset.
    return "v" + (text != nullptr && text[0] != 0 ? juce::String::fromUTF8(text) : juce::String(strings::faceVersion));
}
} // namespace galdris_ui
