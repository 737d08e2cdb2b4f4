// The pedal's own state: its parameters, what each slot plays and the current preset's name,
// saved as the parameter tree with slot properties in JUCE's XML container.
#include "galdris/GaldrisProcessor.h"

#include "galdris/models/LoadResult.h"
#include "galdris/SlotNotice.h"
#include "platform/text/XmlText.h"

#include <cmath>
#include <cstdlib>
#include <system_error>

namespace galdris
{
namespace
{
// The prefix of each slot's properties, in slot order.
constexpr const char* kSlotPrefixes[] = { "amp", "cab", "ampB", "cabB" };

juce::Identifier property(int slot, const char* suffix)
{
    return juce::String(kSlotPrefixes[slot]) + suffix;
}

// A stored parameter value JUCE would read as a number that is neither NaN nor infinite.
bool isFiniteNumber(const juce::var& value)
{
    if (value.isVoid())
        return false;
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
        return std::isfinite(static_cast<double>(value));
    const auto text = value.toString().trim();
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    const double number = std::strtod(start, &end);
    return end != start && std::isfinite(number);
}

// A stored path that may be read: absolute, so it never resolves against the working folder.
std::filesystem::path storedPath(const juce::String& text)
{
    auto path = pathFromUtf8(text.toStdString());
    return path.is_absolute() ? path : std::filesystem::path();
}

bool isExistingFile(const std::filesystem::path& path)
{
    std::error_code error;
    return ! path.empty() && std::filesystem::exists(path, error) && ! std::filesystem::is_directory(path, error);
}
} // namespace

void GaldrisProcessor::storePreset(juce::String name)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    currentPreset = std::move(name);
}

juce::ValueTree GaldrisProcessor::buildState()
{
    std::array<juce::String, 4> names, paths, previewNames, previewPaths;
    juce::String preset;
    {
        const std::lock_guard<std::mutex> lock(stateMutex);
        names = slotNames;
        paths = slotPaths;
        for (size_t s = 0; s < 4; ++s)
        {
            previewNames[s] = slotStates[s].previewName;
            previewPaths[s] = slotStates[s].previewPath;
        }
        preset = currentPreset;
    }

    auto tree = parameters.copyState();
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto s = static_cast<size_t>(slot);
        if (previewPaths[s].isEmpty())
        {
            tree.removeProperty(property(slot, "Preview"), nullptr);
            tree.removeProperty(property(slot, "PreviewPath"), nullptr);
        }
        else
        {
            tree.setProperty(property(slot, "Preview"), previewNames[s], nullptr);
            tree.setProperty(property(slot, "PreviewPath"), previewPaths[s], nullptr);
        }
    }
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto s = static_cast<size_t>(slot);
        const bool previewing = previewPaths[s].isNotEmpty();
        tree.setProperty(property(slot, "Name"), previewing ? juce::String() : names[s], nullptr);
        tree.setProperty(property(slot, "Path"), previewing ? juce::String() : paths[s], nullptr);
    }
    tree.removeProperty("preset", nullptr);
    if (preset.isNotEmpty())
        tree.setProperty("preset", preset, nullptr);
    return tree;
}

void GaldrisProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    if (auto xml = buildState().createXml())
        copyXmlToBinary(*xml, destination);
}

void GaldrisProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    // A host project is outside input: JUCE's parser must not see text it cannot survive. The
    // pedal's state nests a few levels.
    if (! platform::isReadableXmlState(data, sizeInBytes, 32))
        return;
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        applyState(juce::ValueTree::fromXml(*xml));
}

void GaldrisProcessor::applyState(const juce::ValueTree& tree)
{
    if (! tree.hasType(parameters.state.getType()))
        return;

    storePreset(tree.getProperty("preset").toString());
    ++changeCounter;

    // replaceState puts a parameter without a usable record back to its default: each one
    // gets a record of its current value first, so it keeps that value instead.
    auto restored = tree.createCopy();
    for (auto* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withId == nullptr)
            continue;
        const auto* current = parameters.getRawParameterValue(withId->paramID);
        if (current == nullptr)
            continue;
        auto record = restored.getChildWithProperty("id", withId->paramID);
        if (! record.isValid() || ! record.hasType("PARAM"))
        {
            record = juce::ValueTree("PARAM");
            record.setProperty("id", withId->paramID, nullptr);
            restored.appendChild(record, nullptr);
        }
        if (! isFiniteNumber(record.getProperty("value")))
            record.setProperty("value", static_cast<double>(current->load()), nullptr);
    }
    parameters.replaceState(restored);

    bool slotsChanged = false;
    auto empty = [&](int slot) {
        setSlotModel(nullptr, slot, nullptr);
        slotsChanged = true;
    };
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto s = static_cast<size_t>(slot);
        const auto previewPath = tree.getProperty(property(slot, "PreviewPath")).toString();
        if (previewPath.isEmpty())
        {
            const auto path = tree.getProperty(property(slot, "Path")).toString();
            const auto name = tree.getProperty(property(slot, "Name")).toString();
            if (path.isEmpty() && name.isEmpty())
            {
                // A file loaded by path (no library name) is the user's own choice: it stays.
                if (slotNames[s].isNotEmpty())
                    empty(slot);
                continue;
            }
            const auto file = storedPath(path);
            if (name.isNotEmpty() && ! library.fileFor(name.toStdString()).empty())
                slotsChanged |= loadFromLibraryByName(name, slot);
            else if (path.isNotEmpty() && (name.isEmpty() || isExistingFile(file)))
            {
                // The stored path is only ever read through the loader's checks.
                if (file.empty())
                    postNotice(loadMessage::fileMissing, slot);
                else
                    slotsChanged |= loadIntoSlot(juce::File(juce::String::fromUTF8(utf8FromPath(file).c_str())), slot);
            }
            else
                loadFromLibraryByName(name, slot); // posts the not-in-library notice
            continue;
        }

        // Previews are never restored; the very preview that plays now stays as it is.
        if (slotStates[s].previewPath == previewPath)
            continue;
        if (slotNames[s].isNotEmpty() || slotPaths[s].isNotEmpty())
            empty(slot);
        postNotice(slotNotice::previewNotKept(tree.getProperty(property(slot, "Preview")).toString()), slot);
    }

    // The second cabinet goes with the second amp, as when the user empties it.
    if (slotPaths[2].isEmpty() && slotPaths[3].isNotEmpty())
        empty(3);

    refreshChain();
    // A restore that changed what plays measures the new chain, as a slot commit does.
    if (slotsChanged)
        flagChainChanged();
    else
        triggerAsyncUpdate();
}
} // namespace galdris
