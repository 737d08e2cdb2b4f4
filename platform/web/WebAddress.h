#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace platform
{
// An absolute http or https address taken apart, for the checks the program makes before it
// connects anywhere. Only what the project rule allows parses: no user info, no blanks or
// control characters, a plain host name, a canonical IPv4 address or a bracketed IPv6 one.
class WebAddress
{
public:
    static std::optional<WebAddress> parse(const juce::String& text);

    const juce::String& scheme() const noexcept { return schemeName; } // lower case
    const juce::String& host() const noexcept { return hostName; }     // lower case, IPv6 in brackets
    int port() const noexcept { return portNumber; }                   // the scheme's default when absent

    bool isLoopbackHost() const;
    // Loopback, private-network, link-local and unspecified addresses: the user's own machine
    // and network, which an address handed over by a remote service must never reach.
    bool isLocalNetworkHost() const;
    bool sameOrigin(const WebAddress& other) const noexcept;

    // A "Location" value resolved against this address (absolute, scheme-relative,
    // absolute-path, query-only or path-relative).
    juce::String resolve(const juce::String& location) const;

private:
    WebAddress() = default;

    juce::String text, schemeName, authority, hostName, path; // path without query or fragment
    int portNumber = 0;
};

// The project rule for every address the program connects to: https with a host, or http to
// 127.0.0.0/8, [::1] or localhost.
bool isAllowedWebAddress(const juce::String& address);

// The same rule for an address that came from a reply or a redirect of the service at origin:
// unless origin itself is loopback (tests, the fixture), an address that names a loopback or
// private-network host other than origin's own is refused.
bool isAllowedWebAddress(const juce::String& address, const juce::String& origin);
} // namespace platform
