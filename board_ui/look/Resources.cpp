/*
 * Looks up data compiled into the program. A file name is first translated to its identifier
 * through the two parallel generated lists, and the identifier lookup then fetches the bytes, so
 * picture requests pass through one check of the hidden flag and of the exact name.
 */
#include "board_ui/look/Resources.h"

#include "QuorvaneResources.h"

#include <atomic>
#include <cstring>

namespace board
{
namespace
{
// Atomic because lookups may run on other threads while a test switches it.
std::atomic<bool> hiddenForTesting { false };

// The smaller count wins: with 20 generated entries, index 22 is refused although it is below
// kResourceCount.
bool inRange(int index) { return index >= 0 && index < kResourceCount && index < quorvane_resources::namedResourceListSize; }
} // namespace

const char* resourceByName(const char* identifier, int& size)
{
    size = 0;
    if (identifier == nullptr || hiddenForTesting.load())
        return nullptr;

    int found = 0;
    const char* data = quorvane_resources::getNamedResource(identifier, found);
    if (data == nullptr)
        return nullptr;

    // The generated lookup matches by hash alone; an outside name sharing a hash must not
    // get another resource.
    for (int i = 0; i < quorvane_resources::namedResourceListSize; ++i)
    {
        if (std::strcmp(quorvane_resources::namedResourceList[i], identifier) == 0)
        {
            // Written only once the name is confirmed, so a null result keeps size 0.
            size = found;
            return data;
        }
    }
    return nullptr;
}

const char* resourceByFileName(const juce::String& fileName, int& size)
{
    size = 0;
    for (int i = 0; i < quorvane_resources::namedResourceListSize; ++i)
        if (fileName == juce::String::fromUTF8(quorvane_resources::originalFilenames[i]))
            return resourceByName(quorvane_resources::namedResourceList[i], size);
    return nullptr;
}

const char* resourceIdentifier(int index) { return inRange(index) ? quorvane_resources::namedResourceList[index] : nullptr; }

const char* resourceFileName(int index) { return inRange(index) ? quorvane_resources::originalFilenames[index] : nullptr; }

juce::Image resourceImage(const juce::String& fileName)
{
    int size = 0;
    const char* data = resourceByFileName(fileName, size);
    if (data == nullptr || size <= 0)
        return {};
    // The lookup above comes first, so a hidden picture is not returned even if the cache still
    // holds it.
    return juce::ImageCache::getFromMemory(data, size);
}

void setResourcesHiddenForTesting(bool hidden) { hiddenForTesting.store(hidden); }
} // namespace board
