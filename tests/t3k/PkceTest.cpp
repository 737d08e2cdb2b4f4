/*
 * Tests the helpers of an OAuth sign-in with PKCE, from making the secrets to reading the
 * redirect. makePkce yields a verifier, its challenge and a state; the challenge and state go into
 * the authorize address, and parseCallback later compares the returned state with the expected one
 * before it looks at anything else. Fixed vectors pin the encoding, and tables of queries pin the
 * order of precedence.
 */
#include "t3k/http/CallbackResult.h"
#include "t3k/Pkce.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace t3k::ui;

bool isBase64UrlOnly(const juce::String& text)
{
    // The padding sign = is not in the set, so padded base64 fails. An empty string passes, which
    // is why the lengths are checked separately.
    return text.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}

// The verifier of RFC 7636 appendix B, from its 32 octets.
const unsigned char exampleOctets[] = { 116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186,
                                        22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121 };
const char* const exampleVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

TEST(Pkce, ChallengeOfTheStandardsExampleVerifier)
{
    EXPECT_EQ(base64Url(exampleOctets, sizeof(exampleOctets)), exampleVerifier);
    // The challenge is the SHA-256 of the verifier's ASCII text, not of the 32 octets behind it.
    EXPECT_EQ(pkceChallenge(exampleVerifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // FB FF FE splits into the six-bit values 62, 63, 63, 62, giving "-__-", where ordinary base64
    // would use + and /. FB alone gives 62 and 48, so "-w" without padding.
    const unsigned char bytes[] = { 0xfb, 0xff, 0xfe };
    EXPECT_EQ(base64Url(bytes, 3), "-__-");
    EXPECT_EQ(base64Url(bytes, 1), "-w");
}

TEST(Pkce, RecordsAreDistinctAndOfTheRightShape)
{
    std::set<std::string> verifiers, states;
    for (int i = 0; i < 1000; ++i)
    {
        const auto pkce = makePkce();
        // Without padding 32 bytes take 43 characters and 16 bytes take 22. The challenge has 43
        // because a SHA-256 digest is 32 bytes long.
        ASSERT_EQ(pkce.verifier.length(), 43);
        ASSERT_EQ(pkce.state.length(), 22);
        ASSERT_EQ(pkce.challenge.length(), 43);
        ASSERT_TRUE(isBase64UrlOnly(pkce.verifier) && isBase64UrlOnly(pkce.state) && isBase64UrlOnly(pkce.challenge));
        ASSERT_TRUE(pkce.challenge == pkceChallenge(pkce.verifier));
        verifiers.insert(pkce.verifier.toStdString());
        states.insert(pkce.state.toStdString());
    }
    // A set drops duplicates, so a single repeated value would make it smaller than 1000.
    EXPECT_EQ(verifiers.size(), 1000u);
    EXPECT_EQ(states.size(), 1000u);
}

TEST(Pkce, AuthorizeAddressIsExact)
{
    Pkce pkce;
    pkce.verifier = exampleVerifier;
    pkce.challenge = pkceChallenge(pkce.verifier);
    pkce.state = "st";
    EXPECT_EQ(buildAuthorizeUrl("http://127.0.0.1:5000", "tq_abc", "http://localhost:53124/", pkce, {}),
              "http://127.0.0.1:5000/api/v1/oauth/authorize?client_id=tq_abc&redirect_uri=http%3A%2F%2Flocalhost%3A53124%2F"
              "&response_type=code&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256&state=st");

    juce::StringPairArray extra;
    // A space must become %20 and not +, the brackets and ~ stay as they are, and é is escaped as
    // its two UTF-8 bytes. Extra parameters follow state.
    extra.set("prompt", juce::String::fromUTF8("a b(c)~\xC3\xA9"));
    EXPECT_TRUE(buildAuthorizeUrl("https://x", "c", "r", pkce, extra).endsWith("&state=st&prompt=a%20b(c)~%C3%A9"));
}

struct CallbackCase
{
    const char* query;
    const char* expectedState;
    // In the table 0 stands for a received code, 1 for a cancelled sign-in and 2 for an error.
    int kind;
    const char* code;
    const char* error;
};

TEST(Pkce, RedirectQueriesAreReadStateFirst)
{
    // A wrong or absent state hides everything else, even a cancellation or an error from the
    // service. With a matching state an error beats a code, and a code beats canceled=true. The
    // code is still reported beside an error, and canceled counts only in the exact spelling
    // "true".
    const CallbackCase cases[] = {
        { "code=a%2Bb+c&state=s", "s", 0, "a+b c", "" },
        { "?code=x&state=s", "s", 0, "x", "" },
        { "code=x&state=old&STATE=s", "s", 0, "x", "" }, // the second state counts, whatever its case
        { "code=x&state=s&state=old", "s", 2, "x", "state_mismatch" },
        { "code=x&state=wrong", "s", 2, "x", "state_mismatch" },
        { "code=x", "s", 2, "x", "state_mismatch" },
        { "canceled=true&state=wrong", "s", 2, "", "state_mismatch" },
        { "error=access_denied", "s", 2, "", "state_mismatch" },
        { "canceled=true&state=s", "s", 1, "", "" },
        { "canceled=true&code=x&state=s", "s", 0, "x", "" },
        { "canceled=TRUE&state=s", "s", 2, "", "missing_code" },
        { "error=access_denied&state=s", "s", 2, "", "access_denied" },
        { "error=access_denied&code=x&state=s", "s", 2, "x", "access_denied" },
        { "state=s", "s", 2, "", "missing_code" },
        { "&&state=s&code", "s", 2, "", "missing_code" },
        { "", "", 2, "", "missing_code" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        const auto result = parseCallback(c.query, c.expectedState);
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.code, juce::String(c.code));
        EXPECT_EQ(result.error, juce::String(c.error));
    }
}

TEST(Pkce, QueryKeysIgnoreCaseAndValuesMayBeEmpty)
{
    // %41 decodes to A, so its value 2 replaces the 1 set earlier. Only the first = separates, so
    // c keeps "x=y", and b is present with an empty value. That leaves three keys.
    const auto params = parseQuery("?A=1&b&c=x=y&%41=2");
    EXPECT_EQ(params["a"], "2");
    EXPECT_TRUE(params.containsKey("B"));
    EXPECT_EQ(params["b"], "");
    EXPECT_EQ(params["c"], "x=y");
    EXPECT_EQ(params.size(), 3);
}
} // namespace
