#include "t3k/SettingsStore.h"

#include "platform/text/XmlText.h"

namespace t3k::ui
{
// One hold of the lock for a re-read and its write. The step goes on without the lock when it
// is not had in time; the property file's own reload and write then still wait for it.
class SettingsStore::Hold
{
public:
    explicit Hold(juce::InterProcessLock* l) : lock(l), held(l != nullptr && l->enter(lockWaitMs)) {}
    ~Hold()
    {
        if (held)
            lock->exit();
    }

private:
    juce::InterProcessLock* lock;
    bool held;
    JUCE_DECLARE_NON_COPYABLE(Hold)
};

SettingsStore::SettingsStore(juce::PropertiesFile* f, juce::InterProcessLock* l) : file(f), lock(f != nullptr ? l : nullptr) {}

bool SettingsStore::isReadableFile(const juce::File& path)
{
    if (path.getSize() > maxFileBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! path.loadFileAsData(bytes))
        return false;
    return platform::isReadableXml(static_cast<const char*>(bytes.getData()), bytes.getSize(), 16);
}

SettingsStore::~SettingsStore()
{
    if (file != nullptr)
        file->saveIfNeeded();
}

juce::String SettingsStore::get(const juce::String& key) const
{
    if (file != nullptr)
        return file->getValue(key);
    const auto found = memory.find(key);
    return found != memory.end() ? found->second : juce::String();
}

void SettingsStore::reread()
{
    const auto path = file->getFile();
    if (path.getFullPathName().isEmpty() || ! path.existsAsFile())
        return;
    // A damaged file leaves the values as they were, like one that fails to load.
    if (! isReadableFile(path))
        return;
    auto& values = file->getAllProperties();
    const auto previous = values;
    // Cleared first, so that keys another process removed disappear.
    values.clear();
    if (! file->reload())
        values = previous;
    // What was just read (or kept) is never written back on its own.
    file->setNeedsToBeSaved(false);
}

void SettingsStore::set(const juce::String& key, const juce::String& value)
{
    if (file == nullptr)
    {
        memory[key] = value;
        return;
    }
    const Hold hold(lock);
    reread();
    if (file->containsKey(key) && file->getValue(key) == value)
        return;
    file->setValue(key, value);
    file->save();
    if (onFileWritten)
        onFileWritten();
}

void SettingsStore::remove(const juce::String& key)
{
    if (file == nullptr)
    {
        memory.erase(key);
        return;
    }
    const Hold hold(lock);
    reread();
    if (! file->containsKey(key))
        return;
    file->removeValue(key);
    file->save();
    if (onFileWritten)
        onFileWritten();
}

void SettingsStore::refresh()
{
    if (file == nullptr)
        return;
    const Hold hold(lock);
    reread();
}
} // namespace t3k::ui
