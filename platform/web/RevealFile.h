#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
// Opens the folder that holds the file in the user's file browser; false, and nothing started,
// when the file is gone or nothing could be started. JUCE's revealToUser hands the folder's path
// to /bin/sh inside double quotes, so a folder named with $( or a backquote would run commands;
// this runs xdg-open (found on PATH) directly, the folder's path its one argument.
bool revealFile(const juce::File& file);

// Test seam: replaces what opens the file browser, after the check that the file exists; it is
// given the folder to show (an empty function puts xdg-open back). Returns the previous one.
using FolderRevealer = std::function<bool(const juce::File& folder)>;
FolderRevealer setFolderRevealer(FolderRevealer revealer);
} // namespace platform
