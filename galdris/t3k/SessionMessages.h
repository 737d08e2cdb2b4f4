#pragma once

#include <juce_core/juce_core.h>

// The sentences the TONE3000 session gives the panel to show.
namespace galdris::t3k::session_messages
{
inline constexpr const char* listenerFailed = "Could not start the sign-in listener. Try again.";
inline constexpr const char* browserFailed = "The browser could not be opened for the TONE3000 sign-in.";

// "TONE3000 sign-in failed (<code>)." for a redirect error, a state mismatch or a failed exchange.
inline juce::String signInFailed(const juce::String& code) { return "TONE3000 sign-in failed (" + code + ")."; }
} // namespace galdris::t3k::session_messages
