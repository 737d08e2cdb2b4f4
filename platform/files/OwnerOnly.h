#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// Gives a folder mode 0700 and a file mode 0600: readable by the user alone, for files that hold
// secrets. Whether the path now has that mode (false when it is missing or cannot be changed).
bool restrictToOwner(const juce::File& path);
} // namespace platform
