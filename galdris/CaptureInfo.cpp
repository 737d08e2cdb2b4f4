/*
 * Picks one slot's names out of a capture snapshot and builds the name and info line shown for a
 * model.
 */
#include "galdris/CaptureInfo.h"

#include "galdris/library/EntryLabels.h"

namespace galdris
{
// The reference points into this snapshot and lasts only as long as it does.
const juce::String& CaptureInfo::fileName(int slot) const
{
    switch (slot)
    {
        case 1: return cabFileName;
        case 2: return ampBFileName;
        case 3: return cabBFileName;
        default: return ampFileName;
    }
}

const juce::String& CaptureInfo::displayName(int slot) const
{
    switch (slot)
    {
        case 1: return cabDisplayName;
        case 2: return ampBDisplayName;
        case 3: return cabBDisplayName;
        default: return ampDisplayName;
    }
}

juce::String modelDisplayName(const ModelInfo& info)
{
    if (info.embeddedName.isNotEmpty())
        return info.embeddedName;
    const int dot = info.name.lastIndexOfChar('.');
    // "Amp.v2.nam" becomes "Amp.v2". A name that starts with its only dot stays whole, and a dot
    // before the last backslash belongs to a folder, not an extension.
    if (dot > 0 && dot > info.name.lastIndexOfChar('\\'))
        return info.name.substring(0, dot);
    return info.name;
}

juce::String modelInfoLine(const ModelInfo& info)
{
    auto line = info.format;
    if (info.trainedSampleRate > 0.0)
        line << "  " << kiloHertzText(info.trainedSampleRate).c_str() << " kHz";
    if (info.resampling)
        line << "  RESAMPLED";
    return line;
}
} // namespace galdris
