#include "platform/system/BuiltInMicrophone.h"

namespace platform
{
namespace
{
// Card files are a few kilobytes; a codec dump stays far below this.
constexpr juce::int64 kMaxCardFileBytes = 1 << 20;

// /proc files report size 0, so the text is read until the end rather than by the size.
juce::String readSmallFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (! in.openedOk())
        return {};
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, kMaxCardFileBytes);
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
}

// The folder of the card whose long name is `cardName`, from lines such as
// " 0 [PCH            ]: HDA-Intel - HDA Intel PCH"; an invalid file when none matches.
juce::File findCard(const juce::File& root, const juce::String& cardName)
{
    juce::StringArray lines;
    lines.addLines(readSmallFile(root.getChildFile("cards")));
    for (const auto& line : lines)
    {
        const auto trimmed = line.trimStart();
        if (! juce::CharacterFunctions::isDigit(trimmed[0]) || ! trimmed.contains("]:") || ! trimmed.contains(" - "))
            continue;
        const auto name = trimmed.fromFirstOccurrenceOf("]:", false, false).fromFirstOccurrenceOf(" - ", false, false).trim();
        if (name == cardName)
            return root.getChildFile("card" + juce::String(trimmed.getIntValue()));
    }
    return {};
}

bool hasFixedInternalMic(const juce::File& card)
{
    for (const auto& codec : card.findChildFiles(juce::File::findFiles, false, "codec#*"))
        if (readSmallFile(codec).contains("[Fixed] Mic at Int"))
            return true;
    return false;
}
} // namespace

juce::File defaultSoundCardRoot() { return juce::File("/proc/asound"); }

bool isBuiltInMicrophone(const juce::String& inputDeviceName) { return isBuiltInMicrophone(inputDeviceName, defaultSoundCardRoot()); }

bool isBuiltInMicrophone(const juce::String& inputDeviceName, const juce::File& soundCardRoot)
{
    if (inputDeviceName.isEmpty())
        return false;
    const auto cardName = inputDeviceName.upToFirstOccurrenceOf(", ", false, false);
    const auto devicePart = inputDeviceName.fromFirstOccurrenceOf(", ", false, false);
    const auto card = findCard(soundCardRoot, cardName);
    if (card == juce::File() || ! card.isDirectory())
        return false;
    if (card.getChildFile("usbid").exists())
        return false;
    return devicePart.contains("DMIC") || hasFixedInternalMic(card);
}
} // namespace platform
