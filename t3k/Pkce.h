#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{
// One sign-in's PKCE record (S256): kept while the sign-in waits for its redirect. Secret.
struct Pkce
{
    juce::String verifier;  // base64url of 32 random bytes: 43 characters
    juce::String challenge; // base64url of SHA-256 of the verifier: 43 characters
    juce::String state;     // base64url of 16 random bytes: 22 characters
};

Pkce makePkce();

// base64url of n bytes from the system's strong random source (getrandom).
juce::String randomUrlSafe(int n);

// Standard base64 with "+" → "-", "/" → "_" and no "=" padding.
juce::String base64Url(const void* bytes, size_t size);

// The challenge of a verifier: base64url of the SHA-256 of its UTF-8 bytes.
juce::String pkceChallenge(const juce::String& verifier);

// serviceAddress + "/api/v1/oauth/authorize?" and the sign-in's parameters, then extraParameters
// in their order.
juce::String buildAuthorizeUrl(const juce::String& serviceAddress, const juce::String& clientId,
                               const juce::String& redirectUri, const Pkce& pkce,
                               const juce::StringPairArray& extraParameters = {});
} // namespace t3k::ui
