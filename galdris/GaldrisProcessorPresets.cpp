// The user presets: named snapshots of the pedal's parameters and slot files in the presets
// file that every instance shares.
#include "galdris/GaldrisProcessor.h"

namespace galdris
{
// The name that put() returns, not the argument, is what gets remembered and handed back; an empty
// one leaves the current preset as it was.
juce::String GaldrisProcessor::saveUserPreset(const juce::String& name)
{
    // The preset must refer to library files, so previews are kept first.
    for (int slot = 0; slot < 4; ++slot)
        if (slotStates[static_cast<size_t>(slot)].previewPath.isNotEmpty())
            keepPreview(slot);
    auto stored = presets.put(name, buildState());
    if (stored.isNotEmpty())
    {
        storePreset(stored);
        ++changeCounter;
    }
    return stored;
}

bool GaldrisProcessor::loadUserPreset(const juce::String& name)
{
    // Another instance may have changed the shared file since it was last read.
    presets.load();
    const auto i = presets.indexOf(name);
    if (i < 0)
        return false;
    const auto& entry = presets.entries[static_cast<size_t>(i)];
    // A ValueTree is a shared handle, so without a deep copy the edits below would alter the
    // stored entry itself.
    auto tree = entry.state.createCopy();

    // A preset never switches the pedal on or off.
    auto engaged = tree.getChildWithProperty("id", "engaged");
    if (! engaged.isValid())
    {
        engaged = juce::ValueTree("PARAM");
        engaged.setProperty("id", "engaged", nullptr);
        tree.appendChild(engaged, nullptr);
    }
    engaged.setProperty("value", static_cast<double>(raw(rawParams.engaged)), nullptr);
    tree.setProperty("preset", entry.name, nullptr);
    applyState(tree);
    return true;
}

// Returns 0 when done, 1 when the old name is not listed, 2 when the new one is taken, 3 when it
// is empty after cleaning, 4 when the file cannot be read or written.
int GaldrisProcessor::renameUserPreset(const juce::String& oldName, const juce::String& newName)
{
    // Taken before the load and held until return, so the list that is saved builds on the list
    // just read.
    const auto lock = presets.lockForChange();
    presets.load();
    const auto n = UserPresetStore::cleanName(newName);
    if (n.isEmpty())
        return 3;
    if (presets.condition == UserPresetStore::FileCondition::unreadable)
        return 4;
    const auto i = presets.indexOf(oldName);
    if (i < 0)
        return 1;
    // An unchanged name skips the duplicate check, which would find the entry itself and return 2.
    if (n != oldName)
    {
        if (presets.indexOf(n) >= 0)
            return 2;
        presets.entries[static_cast<size_t>(i)].name = n;
        if (! presets.save())
            return 4;
    }
    if (currentPreset == oldName)
    {
        storePreset(n);
        ++changeCounter;
    }
    return 0;
}

GaldrisProcessor::PresetDeletion GaldrisProcessor::deleteUserPreset(const juce::String& name)
{
    const auto lock = presets.lockForChange();
    presets.load();
    // Checked before the lookup, so an unreadable file is neither reported as a missing preset nor
    // saved over.
    if (presets.condition == UserPresetStore::FileCondition::unreadable)
        return PresetDeletion::notWritten;
    const auto i = presets.indexOf(name);
    if (i < 0)
        return PresetDeletion::notInList;
    presets.entries.erase(presets.entries.begin() + i);
    if (! presets.save())
        return PresetDeletion::notWritten;
    if (currentPreset == name)
    {
        storePreset({});
        ++changeCounter;
    }
    return PresetDeletion::deleted;
}

// Compares with the entries in memory; the file is not read again here.
bool GaldrisProcessor::presetUnchanged()
{
    if (currentPreset.isEmpty())
        return false;
    const auto i = presets.indexOf(currentPreset);
    if (i < 0)
        return false;
    return presetMatches(buildState(), presets.entries[static_cast<size_t>(i)].state);
}

// Parameters are checked from the stored side only: one missing from the current state counts as a
// change, one missing from the preset does not.
bool GaldrisProcessor::presetMatches(const juce::ValueTree& current, const juce::ValueTree& stored)
{
    // Values compare as the parameters hold them: a knob turned back lands on the same float.
    const auto single = [](const juce::var& value) { return static_cast<float>(static_cast<double>(value)); };
    for (const auto& record : stored)
    {
        const auto id = record.getProperty("id").toString();
        if (id.isEmpty() || id == "engaged")
            continue;
        const auto now = current.getChildWithProperty("id", id);
        // For example, 0.1 as a double and 0.1f widened to double differ, yet both narrow to the
        // same float.
        if (! now.isValid() || single(now.getProperty("value")) != single(record.getProperty("value")))
            return false;
    }
    // Compared as text, so a number 1 equals a stored "1", and a missing property equals an empty
    // one.
    const auto sameProperties = [](const juce::ValueTree& a, const juce::ValueTree& b) {
        for (int p = 0; p < a.getNumProperties(); ++p)
        {
            const auto key = a.getPropertyName(p);
            if (key != juce::Identifier("preset") && a.getProperty(key).toString() != b.getProperty(key).toString())
                return false;
        }
        return true;
    };
    // Each call walks only its first tree's properties, so both directions are needed to notice
    // one that exists on a single side.
    return sameProperties(current, stored) && sameProperties(stored, current);
}
} // namespace galdris
