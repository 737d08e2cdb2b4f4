#pragma once

#include <juce_core/juce_core.h>

// The sentences the TONE3000 session gives the panel to show.
namespace galdris::t3k::session_messages
{
inline constexpr const char* listenerFailed = "Could not start the sign-in listener. Try again.";
inline constexpr const char* browserFailed = "The browser could not be opened for the TONE3000 sign-in.";

inline constexpr const char* fixtureDownloadsOff = "Downloads are off in the picture fixture.";
inline constexpr const char* signInToDownload = "Sign in to TONE3000 again to download.";
inline constexpr const char* unreachable = "TONE3000 could not be reached.";
inline constexpr const char* downloadStopped = "The download was stopped.";
inline constexpr const char* emptyFile = "TONE3000 sent an empty file.";
inline constexpr const char* fileTooLarge = "TONE3000 sent a file that is too large.";
inline constexpr const char* notWritten = "The download could not be written.";
inline constexpr const char* unnamedCapture = "TONE3000 capture";

// "TONE3000 refused the download (<status>)." for a status other than 2xx.
inline juce::String downloadRefused(int status) { return "TONE3000 refused the download (" + juce::String(status) + ")."; }

// "TONE3000 sign-in failed (<code>)." for a redirect error, a state mismatch or a failed exchange.
inline juce::String signInFailed(const juce::String& code) { return "TONE3000 sign-in failed (" + code + ")."; }
} // namespace galdris::t3k::session_messages
