#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace platform
{
// Text kept for the current user only: the stand-in for the Windows data protection. Here it is
// AES-256-GCM under a per-user key file ("Tovrel/Keys/tokens.key" in the application-data
// folder), written as "p1:" + base64 of nonce, cipher text and tag.
// protectForUser gives nothing when no key can be had, so a caller never falls back to plain text;
// unprotectForUser gives nothing for a missing key, another key or altered text.
// Message thread (the seam below is not guarded).
std::optional<juce::String> protectForUser(const juce::String& text);
std::optional<juce::String> unprotectForUser(const juce::String& text);

// Test seam: replaces both operations (empty functions put the real ones back). Returns the
// previous pair.
struct UserProtection
{
    std::function<std::optional<juce::String>(const juce::String&)> protect;
    std::function<std::optional<juce::String>(const juce::String&)> unprotect;
};
UserProtection setUserProtection(UserProtection replacement);

// Where the key lives (empty when there is no application-data folder).
juce::File userProtectionKeyFile();
} // namespace platform
