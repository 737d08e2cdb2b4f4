#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace galdris
{
// The user presets file that every instance of the pedal shares: named snapshots of the
// pedal's parameters and slot files. Message thread only.
class UserPresetStore
{
public:
    struct Entry
    {
        juce::String name;
        juce::ValueTree state;
    };

    static constexpr int kMaxNameLength = 40;

    UserPresetStore() = default;
    explicit UserPresetStore(juce::File presetsFile) : file(std::move(presetsFile)) {}

    // Replaces the entries with the file's content; a missing or unreadable file gives none.
    void load();
    // Index of the first entry of exactly that name, -1 when absent. Does not read the file.
    int indexOf(const juce::String& name) const;
    // Line breaks and tabs become spaces, trimmed, at most 40 characters.
    static juce::String cleanName(const juce::String& name);

    juce::File file;
    std::vector<Entry> entries;
};
} // namespace galdris
