#pragma once

#include <juce_core/juce_core.h>

// The text of the TONE3000 panel's tone page: its buttons, row tags and note sentences.
namespace galdris_ui::tonePageStrings
{
inline constexpr const char* add = "ADD";
inline constexpr const char* addToLibrary = "ADD TO LIBRARY";
inline constexpr const char* adding = "ADDING...";
inline constexpr const char* notForThisSlot = "NOT FOR THIS SLOT";
inline constexpr const char* allInLibrary = "ALL IN LIBRARY";

inline constexpr const char* inLibrary = "IN LIBRARY";
inline constexpr const char* playing = "PLAYING";
inline constexpr const char* loadingTag = "LOADING";
inline constexpr const char* clickToPlay = "CLICK TO PLAY";

inline constexpr const char* capturesHeading = "CAPTURES IN THIS TONE";
inline constexpr const char* loadingList = "Loading...";
inline constexpr const char* noCaptures = "No captures this pedal can play in this tone.";
inline constexpr const char* clickToHear = "Click any capture to hear it. ADD keeps the one playing.";
inline constexpr const char* wrongTone = "TONE3000 did not answer. Go back and try again.";

// "ADD ALL <n>" while n models of the tone are not kept.
inline juce::String addAllCount(int notKept) { return "ADD ALL " + juce::String(notKept); }
// "ADDING <n> OF <total>" during an ADD ALL run.
inline juce::String addingCount(int n, int total) { return "ADDING " + juce::String(n) + " OF " + juce::String(total); }
// "TONE3000 did not answer (<error>)." for a failed tone request.
inline juce::String toneFailed(const juce::String& error) { return "TONE3000 did not answer (" + error + ")."; }
// "The captures in this tone did not load (<error>)." for a failed, empty model list.
inline juce::String modelsFailed(const juce::String& error)
{
    return "The captures in this tone did not load (" + error + ").";
}
// "<n> capture(s) did not download. <last error>" after an ADD ALL run.
inline juce::String notDownloaded(int failures, const juce::String& lastError)
{
    return juce::String(failures) + (failures == 1 ? " capture" : " captures") + " did not download. " + lastError;
}
// " CAPTURE" for exactly one, " CAPTURES" otherwise.
inline juce::String captureCount(int n) { return juce::String(n) + (n == 1 ? " CAPTURE" : " CAPTURES"); }
} // namespace galdris_ui::tonePageStrings
