/*
 * Checks the rules that decide which web addresses may be used, and the address arithmetic behind
 * redirects. Tables of addresses go through isAllowedWebAddress, first on their own and then with
 * the origin they came from, which narrows what a remote service may point to. The later cases
 * parse addresses with WebAddress::parse and check how resolve joins a location to a base and what
 * sameOrigin treats as equal.
 */
#include "platform/web/WebAddress.h"

#include <gtest/gtest.h>

namespace
{
struct AddressCase
{
    const char* address;
    bool allowed;
};

TEST(WebAddress, AllowsHttpsAndLoopbackHttpOnly)
{
    const AddressCase cases[] = {
        { "https://tone3000.example/api/v1/user", true },
        { "HTTPS://Tone3000.Example:8443/x?y=1#frag", true },
        { "http://127.0.0.1:8080/callback", true },
        { "http://127.45.6.7/", true },
        { "http://localhost:5000/", true },
        { "http://[::1]:5000/", true },
        { "http://example.com/", false },         // plain http off the machine
        { "http://10.0.0.1/", false },
        { "http://x.invalid/", false },
        { "ftp://127.0.0.1/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },                     // no host
        { "https:example.com", false },
        { "https://u@127.0.0.1:80/", false },      // user info
        { "https://user:pw@example.com/", false },
        { "https://exa mple.com/", false },        // blank
        { "https://example.com/a b", false },
        { "https://example.com/\r\nX: 1", false }, // control characters
        { "https://example.com/\t", false },
        { "http://2130706433/", false },           // 127.0.0.1 in the forms curl also accepts
        { "http://127.1/", false },
        { "http://0x7f.0.0.1/", false },
        { "https://017.0.0.1/", false },
        { "https://example.com:0/", false },
        { "https://example.com:65536/", false },
        { "https://example.com:/", false },
        { "https://[fe80::1%25eth0]/", false },
        { "https://exa%6dple.com/", false },
        { "https://evil.example\\@good.example/", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isAllowedWebAddress(c.address), c.allowed) << c.address;
}

struct OriginCase
{
    const char* address;
    // Where the address came from. An origin that doesn't parse allows nothing, as the last row
    // shows.
    const char* origin;
    bool allowed;
};

TEST(WebAddress, ARemoteServiceCannotAimAtTheUsersMachineOrNetwork)
{
    const OriginCase cases[] = {
        { "https://cdn.example/model.nam", "https://api.example", true },
        { "https://127.0.0.1/", "https://api.example", false },
        { "http://127.0.0.1:9000/", "https://api.example", false },
        { "http://localhost/", "https://api.example", false },
        { "https://foo.localhost/", "https://api.example", false },
        { "https://[::1]/", "https://api.example", false },
        { "https://10.1.2.3/", "https://api.example", false },
        { "https://172.16.0.1/", "https://api.example", false },
        { "https://172.31.255.255/", "https://api.example", false },
        { "https://172.32.0.1/", "https://api.example", true },
        { "https://192.168.1.1/", "https://api.example", false },
        { "https://169.254.169.254/latest/meta-data", "https://api.example", false },
        { "https://0.0.0.0/", "https://api.example", false },
        { "https://[fc00::1]/", "https://api.example", false },
        { "https://[fd12:3456::1]/", "https://api.example", false },
        { "https://[fe80::1]/", "https://api.example", false },
        { "https://[::ffff:192.168.0.1]/", "https://api.example", false },
        { "https://[2001:db8::1]/", "https://api.example", true },
        // A configured service on the user's network may still send the user to itself.
        { "https://192.168.1.5/next", "https://192.168.1.5/", true },
        // A loopback origin (the tests, the fixture) may use loopback and other ports.
        { "http://127.0.0.1:4001/", "http://127.0.0.1:4000/", true },
        { "https://10.0.0.1/", "http://127.0.0.1:4000/", true },
        { "https://cdn.example/", "not an address", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::isAllowedWebAddress(c.address, c.origin), c.allowed) << c.address << " from " << c.origin;
}

TEST(WebAddress, ResolvesLocationsAgainstTheAddress)
{
    // Port, two-part path and query are all present so that each kind of location shows what it
    // keeps: "/root" keeps scheme, host and port, "?page=3" also keeps the path, and "next"
    // replaces just the last part, "list", and drops the old query.
    const auto base = platform::WebAddress::parse("https://api.example:8443/v1/tones/list?page=2");
    ASSERT_TRUE(base.has_value());
    const std::pair<const char*, const char*> cases[] = {
        { "https://cdn.example/a", "https://cdn.example/a" },
        { "//cdn.example/b", "https://cdn.example/b" },
        { "/root", "https://api.example:8443/root" },
        { "?page=3", "https://api.example:8443/v1/tones/list?page=3" },
        { "next", "https://api.example:8443/v1/tones/next" },
        { "ftp://files.example/x", "ftp://files.example/x" },
    };
    // resolve joins without judging: the ftp location comes back unchanged, so whether it may be
    // followed is a separate check.
    for (const auto& [location, expected] : cases)
        EXPECT_EQ(base->resolve(location), juce::String(expected)) << location;
}

TEST(WebAddress, SameOriginComparesSchemeHostAndDefaultedPort)
{
    const auto a = platform::WebAddress::parse("https://API.example/x");
    const auto b = platform::WebAddress::parse("https://api.example:443/y");
    const auto c = platform::WebAddress::parse("https://api.example:444/x");
    const auto d = platform::WebAddress::parse("http://127.0.0.1:443/");
    // parse returns an optional, and the comparisons below dereference all four.
    ASSERT_TRUE(a && b && c && d);
    // Host case doesn't count, and a missing https port counts as 443.
    EXPECT_TRUE(a->sameOrigin(*b));
    EXPECT_FALSE(a->sameOrigin(*c));
    EXPECT_FALSE(a->sameOrigin(*d));
}
} // namespace
