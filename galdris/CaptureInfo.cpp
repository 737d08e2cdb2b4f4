#include "galdris/CaptureInfo.h"

#include "galdris/library/EntryLabels.h"

namespace galdris
{
juce::String modelDisplayName(const ModelInfo& info)
{
    if (info.embeddedName.isNotEmpty())
        return info.embeddedName;
    const int dot = info.name.lastIndexOfChar('.');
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
