/*
 * Takes http and https addresses apart by hand and decides which of them may be contacted.
 * WebAddress::parse does the splitting and turns down malformed hosts and ports, so the later
 * checks work on a lower-case host and a port from 1 to 65535. The loopback and local-network
 * tests re-read that host as IPv4 or IPv6 bytes, including IPv4 addresses wrapped in IPv6, and the
 * isAllowedWebAddress overloads build on them. resolve only joins text, so its result has to go
 * through the same check before use.
 */
#include "platform/web/WebAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform
{
namespace
{
bool hasBlankOrControl(const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 0x20 || (c >= 0x7f && c <= 0x9f) || juce::CharacterFunctions::isWhitespace(c))
            return true;
    }
    return false;
}

bool isDigits(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789");
}

// A dotted quad of decimal octets, nothing else: curl (like inet_aton) also takes "127.1",
// "2130706433" or "0x7f.0.0.1", which would slip a loopback host past a text check.
std::optional<std::array<int, 4>> canonicalIPv4(const juce::String& host)
{
    juce::StringArray parts;
    parts.addTokens(host, ".", {});
    if (parts.size() != 4)
        return std::nullopt;

    std::array<int, 4> octets {};
    for (int i = 0; i < 4; ++i)
    {
        const auto& part = parts[i];
        // A leading zero is refused because inet_aton-style readers take it as octal: "010" would
        // be 8 there and 10 here. The three-digit limit keeps getIntValue far from overflow.
        if (! isDigits(part) || part.length() > 3 || (part.length() > 1 && part[0] == '0'))
            return std::nullopt;
        octets[(size_t) i] = part.getIntValue();
        if (octets[(size_t) i] > 255)
            return std::nullopt;
    }
    return octets;
}

// Tells whether the last label reads as a number, with one trailing dot ignored. parse then
// insists on a full dotted quad, so "127.1" (last label "1", two parts) is refused, while
// "1.example" passes as a name.
bool looksNumeric(const juce::String& host)
{
    auto name = host.endsWithChar('.') ? host.dropLastCharacters(1) : host;
    const auto last = name.fromLastOccurrenceOf(".", false, false);
    return isDigits(last) || last.startsWithIgnoreCase("0x");
}

// Expects lower case, which parse has already applied; a capital letter would fail here. One
// trailing dot is accepted, but "." alone, a leading dot and an empty label such as "a..b" are
// not.
bool isValidHostName(const juce::String& host)
{
    if (host.isEmpty() || ! host.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789-._"))
        return false;
    auto name = host.endsWithChar('.') ? host.dropLastCharacters(1) : host;
    return name.isNotEmpty() && ! name.startsWithChar('.') && ! name.contains("..");
}

// Gives nullopt for a host without an opening bracket, so the host checks can pass it any stored
// host name. inet_pton does the parsing, which makes different spellings such as "[::1]" and
// "[0:0:0:0:0:0:0:1]" give the same 16 bytes.
std::optional<std::array<unsigned char, 16>> ipv6Bytes(const juce::String& bracketed)
{
    if (! bracketed.startsWithChar('['))
        return std::nullopt;
    std::array<unsigned char, 16> bytes {};
    const auto inner = bracketed.substring(1, bracketed.length() - 1);
    if (inet_pton(AF_INET6, inner.toRawUTF8(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

bool isLocalIPv4(const std::array<int, 4>& o)
{
    // Masking with 0xf0 keeps the upper four bits, so 172.16 to 172.31 all give 16 and match,
    // while 172.32 gives 32 and does not.
    return o[0] == 127 || o[0] == 10 || o[0] == 0 || (o[0] == 172 && (o[1] & 0xf0) == 16)
        || (o[0] == 192 && o[1] == 168) || (o[0] == 169 && o[1] == 254);
}

std::optional<std::array<int, 4>> mappedIPv4(const std::array<unsigned char, 16>& b)
{
    static constexpr unsigned char prefix[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    if (std::memcmp(b.data(), prefix, sizeof(prefix)) != 0)
        return std::nullopt;
    return std::array<int, 4> { b[12], b[13], b[14], b[15] };
}

bool startsWithScheme(const juce::String& text)
{
    const auto colon = text.indexOfChar(':');
    if (colon <= 0 || ! juce::CharacterFunctions::isLetter(text[0]))
        return false;
    return text.substring(0, colon).containsOnly(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}
} // namespace

std::optional<WebAddress> WebAddress::parse(const juce::String& text)
{
    // A backslash ends the host for a browser but not for libcurl: the two would disagree on
    // where the request goes.
    if (text.isEmpty() || hasBlankOrControl(text) || text.containsChar('\\') || ! startsWithScheme(text))
        return std::nullopt;

    WebAddress address;
    address.text = text;
    address.schemeName = text.upToFirstOccurrenceOf(":", false, false).toLowerCase();
    if (address.schemeName != "http" && address.schemeName != "https")
        return std::nullopt;

    auto rest = text.fromFirstOccurrenceOf(":", false, false);
    if (! rest.startsWith("//"))
        return std::nullopt;
    rest = rest.substring(2);

    // For a rest of "a?q" the authority is "a" and the path stays empty, which resolve later
    // replaces with "/".
    const auto authorityEnd = rest.indexOfAnyOf("/?#");
    address.authority = authorityEnd < 0 ? rest : rest.substring(0, authorityEnd);
    const auto afterAuthority = authorityEnd < 0 ? juce::String() : rest.substring(authorityEnd);
    address.path = afterAuthority.upToFirstOccurrenceOf("?", false, false).upToFirstOccurrenceOf("#", false, false);

    // Text before an @ is user info and not the host, and could make the address look as if it led
    // elsewhere.
    if (address.authority.containsChar('@'))
        return std::nullopt;

    juce::String host, portText;
    bool hasPort = false;
    if (address.authority.startsWithChar('['))
    {
        const auto close = address.authority.indexOfChar(']');
        if (close < 0)
            return std::nullopt;
        host = address.authority.substring(0, close + 1).toLowerCase();
        const auto tail = address.authority.substring(close + 1);
        if (tail.isNotEmpty())
        {
            if (! tail.startsWithChar(':'))
                return std::nullopt;
            hasPort = true;
            portText = tail.substring(1);
        }
        if (! ipv6Bytes(host))
            return std::nullopt;
    }
    else
    {
        // An unbracketed IPv6 host does not get through: "::1" splits at its last colon into host
        // ":" and port "1", and isValidHostName refuses the colon.
        const auto colon = address.authority.lastIndexOfChar(':');
        host = (colon < 0 ? address.authority : address.authority.substring(0, colon)).toLowerCase();
        if (colon >= 0)
        {
            hasPort = true;
            portText = address.authority.substring(colon + 1);
        }
        if (! isValidHostName(host) || (looksNumeric(host) && ! canonicalIPv4(host)))
            return std::nullopt;
    }

    if (hasPort)
    {
        // An empty port after the colon fails isDigits. Five digits at most fit an int, so "99999"
        // is read correctly and then refused by the range test.
        if (! isDigits(portText) || portText.length() > 5)
            return std::nullopt;
        address.portNumber = portText.getIntValue();
        if (address.portNumber < 1 || address.portNumber > 65535)
            return std::nullopt;
    }
    else
    {
        address.portNumber = address.schemeName == "https" ? 443 : 80;
    }

    address.hostName = host;
    return address;
}

bool WebAddress::isLoopbackHost() const
{
    if (hostName == "localhost" || hostName == "localhost." || hostName.endsWith(".localhost")
        || hostName.endsWith(".localhost."))
        return true;
    if (const auto v4 = canonicalIPv4(hostName))
        return (*v4)[0] == 127;
    if (const auto v6 = ipv6Bytes(hostName))
    {
        static constexpr unsigned char loopback[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
        if (std::memcmp(v6->data(), loopback, 16) == 0)
            return true;
        if (const auto mapped = mappedIPv4(*v6))
            return (*mapped)[0] == 127;
    }
    return false;
}

bool WebAddress::isLocalNetworkHost() const
{
    if (isLoopbackHost())
        return true;
    if (const auto v4 = canonicalIPv4(hostName))
        return isLocalIPv4(*v4);
    if (const auto v6 = ipv6Bytes(hostName))
    {
        // A mapped address is judged by its IPv4 part alone and returns here, because none of the
        // IPv6 ranges below would match it.
        if (const auto mapped = mappedIPv4(*v6))
            return isLocalIPv4(*mapped);
        const auto& b = *v6;
        const bool unspecified = std::all_of(b.begin(), b.end(), [](unsigned char x) { return x == 0; });
        const bool uniqueLocal = (b[0] & 0xfe) == 0xfc;                 // fc00::/7
        const bool linkLocal = b[0] == 0xfe && (b[1] & 0xc0) == 0x80;    // fe80::/10
        return unspecified || uniqueLocal || linkLocal;
    }
    return false;
}

bool WebAddress::sameOrigin(const WebAddress& other) const noexcept
{
    return schemeName == other.schemeName && hostName == other.hostName && portNumber == other.portNumber;
}

juce::String WebAddress::resolve(const juce::String& location) const
{
    const auto base = schemeName + "://" + authority;
    if (location.isEmpty())
        return text.upToFirstOccurrenceOf("#", false, false);
    if (startsWithScheme(location))
        return location;
    if (location.startsWith("//"))
        return schemeName + ":" + location;
    if (location.startsWithChar('/'))
        return base + location;
    if (location.startsWithChar('?') || location.startsWithChar('#'))
        return base + (path.isEmpty() ? "/" : path) + location;

    // Keeps the path up to and including its last slash: "/a/b" with location "c" gives "/a/c".
    const auto directory = path.isEmpty() ? juce::String("/") : path.upToLastOccurrenceOf("/", true, false);
    return base + directory + location;
}

bool isAllowedWebAddress(const juce::String& address)
{
    const auto parsed = WebAddress::parse(address);
    return parsed && (parsed->scheme() == "https" || parsed->isLoopbackHost());
}

bool isAllowedWebAddress(const juce::String& address, const juce::String& origin)
{
    if (! isAllowedWebAddress(address))
        return false;
    const auto from = WebAddress::parse(origin);
    if (! from)
        return false;
    if (from->isLoopbackHost())
        return true;
    const auto parsed = WebAddress::parse(address);
    // parsed holds a value here, as the one-argument check has already parsed the same text. Only
    // hosts are compared, so the origin's own host is accepted on another port.
    return ! parsed->isLocalNetworkHost() || parsed->host() == from->host();
}
} // namespace platform
