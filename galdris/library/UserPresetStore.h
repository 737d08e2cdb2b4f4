#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "platform/files/FileLock.h"

#include <cstdint>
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

    // What the last load found at the presets path.
    enum class FileCondition
    {
        none,       // no path, nothing there, or a folder
        read,       // a presets file, read
        broken,     // a file that is not presets (damaged, foreign, too large): set aside on save
        unreadable, // a file that could not be read at all: no change may replace it
    };

    static constexpr int kMaxNameLength = 40;
    // Presets hold a few trees of twenty values each; anything far larger is not ours.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{64} << 20;
    // How long a change waits for another instance's change before going on without the lock.
    static constexpr int kLockWaitMs = 2000;

    UserPresetStore() = default;
    explicit UserPresetStore(juce::File presetsFile) : file(std::move(presetsFile)) {}

    // Replaces the entries with the file's content; a missing or unreadable file gives none.
    void load();
    // Index of the first entry of exactly that name, -1 when absent. Does not read the file.
    int indexOf(const juce::String& name) const;
    // Line breaks and tabs become spaces, trimmed, at most 40 characters.
    static juce::String cleanName(const juce::String& name);
    // Reads the file again, stores the state (without "preset" and "engaged") under the clean
    // name, replacing a preset of that name in place, and writes the file. The name stored
    // under, or empty when the file could not be read or written.
    juce::String put(const juce::String& name, const juce::ValueTree& state);
    // Writes the entries through a temporary file moved over the presets file.
    bool save();
    // Serialises the changes of every instance in every process, from their load to their
    // move; after kLockWaitMs the change goes on without it. Check held() if it matters.
    platform::FileLock lockForChange() const;

    juce::File file;
    std::vector<Entry> entries;
    FileCondition condition = FileCondition::none;
};
} // namespace galdris
