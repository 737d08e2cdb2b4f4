#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace t3k::ui
{
// Key-value text store over the property file that the standalone program and every plug-in
// share, guarded by an inter-process lock; or, without a file, in memory only.
// Message thread.
class SettingsStore
{
public:
    // Both for the shared store, neither (nullptr) for an in-memory one. Neither is owned.
    explicit SettingsStore(juce::PropertiesFile* file = nullptr, juce::InterProcessLock* lock = nullptr);
    ~SettingsStore();

    // The values as last loaded: no re-read, no lock.
    juce::String get(const juce::String& key) const;
    void set(const juce::String& key, const juce::String& value);
    void remove(const juce::String& key);
    void refresh(); // re-read the shared file

    // Called after every write of the shared file (the property file writes a new file each time,
    // so its mode is the default one again).
    std::function<void()> onFileWritten;

    static constexpr int lockWaitMs = 500;

    // Whether the property file may be parsed: at most maxFileBytes of well-formed UTF-8 whose
    // XML nests at most a few levels (JUCE's parser recurses once per level and trusts its text).
    static bool isReadableFile(const juce::File& file);
    static constexpr juce::int64 maxFileBytes = 1 << 20;

private:
    class Hold;
    void reread();

    juce::PropertiesFile* file = nullptr;
    juce::InterProcessLock* lock = nullptr;
    std::map<juce::String, juce::String> memory;

    JUCE_DECLARE_NON_COPYABLE(SettingsStore)
};
} // namespace t3k::ui
