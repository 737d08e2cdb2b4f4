#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
// Starts the program found in an absolute folder of PATH with the one argument, without a
// shell, detached from this process: the child is double-forked so it is adopted by init and
// never left a zombie of ours. Returns false when the program is not on PATH or could not be
// started. What the browser and the file browser are opened with.
bool launchOnPath(const char* program, const juce::String& argument);
} // namespace platform
