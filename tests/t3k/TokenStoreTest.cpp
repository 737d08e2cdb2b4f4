/*
 * Checks how Tone3000Client keeps its token pair under tokensKey: protected when saved, and
 * treated as absent when it cannot be unprotected, parsed or used as header text. The fixture
 * joins the client to a transport that never answers and to a fixed clock. Its two handlers write
 * to one list of events, which shows their order. Several tests put a value straight into the
 * store, as a damaged or plain settings file would hold it, and then read it through loadTokens.
 */
#include "platform/files/UserProtection.h"
#include "t3k/Tone3000Client.h"
#include "tovrel/ParseJson.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace t3k::ui;

// No request may reach a transport in these tests.
class NoTransport : public HttpTransport
{
public:
    // Counts the request and drops its callback, so a refresh started in these tests stays
    // pending.
    void send(HttpRequest, std::function<void(HttpResponse)>) override { ++sent; }
    int sent = 0;
};

// Against the fixture's clock of 1'000'000 this leaves 4'000'000 ms, so the pair is valid without
// a refresh.
const Tokens stored { "SECRETaccess", "SECRETrefresh", 5'000'000 };

// The client works on the transport and the store by reference, so both are declared before it and
// outlive it.
struct Fixture
{
    NoTransport transport;
    SettingsStore store;
    Tone3000Client client { transport, store, "http://127.0.0.1:1", "tq_test" };
    std::vector<std::string> events;

    Fixture()
    {
        client.clock = [] { return juce::int64(1'000'000); };
        client.onSignedOut = [this] { events.push_back("signedOut"); };
        client.onTokensChanged = [this](const Tokens&) { events.push_back("tokensChanged"); };
    }
};

TEST(TokenStore, NoTokensSignsOutBeforeFailing)
{
    Fixture f;
    f.client.withAccessToken([&](Result<juce::String> r) { f.events.push_back(r.ok ? "ok" : r.error.toStdString()); });
    // Both calls happen inside withAccessToken, the handler first: by the time a caller sees the
    // error, the sign-out has been announced.
    EXPECT_EQ(f.events, (std::vector<std::string> { "signedOut", "not_authenticated" }));
    EXPECT_EQ(f.transport.sent, 0);
}

TEST(TokenStore, ValidTokensAnswerAtOnceAndClearingCallsNoHandler)
{
    Fixture f;
    f.client.saveTokens(stored);
    EXPECT_EQ(f.events, (std::vector<std::string> { "tokensChanged" }));
    bool answered = false;
    f.client.withAccessToken([&](Result<juce::String> r) { answered = r.ok && r.value == stored.accessToken; });
    EXPECT_TRUE(answered) << "synchronously, with the stored token";
    f.client.clearTokens();
    // Still only the event from the save: clearTokens calls neither onSignedOut nor
    // onTokensChanged.
    EXPECT_EQ(f.events.size(), 1u);
    EXPECT_TRUE(f.store.get(Tone3000Client::tokensKey).isEmpty());
    EXPECT_FALSE(f.client.loadTokens().has_value());
    EXPECT_EQ(f.transport.sent, 0);
}

TEST(TokenStore, TheStoredValueIsProtectedAndEveryAlterationSignsOut)
{
    Fixture f;
    f.client.saveTokens(stored);
    const auto value = f.store.get(Tone3000Client::tokensKey);
    EXPECT_TRUE(value.startsWith("p1:"));
    // A protected value does not parse as JSON, so it cannot pass for the plain form that
    // loadTokens also reads.
    EXPECT_TRUE(tovrel::parseJson(value).isVoid());
    EXPECT_FALSE(value.contains("SECRET"));
    const auto loaded = f.client.loadTokens();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->accessToken == stored.accessToken && loaded->refreshToken == stored.refreshToken);
    EXPECT_EQ(loaded->expiresAt, stored.expiresAt);

    auto altered = value;
    // Index 10 lies behind the three characters of "p1:", inside the protected data. Choosing R
    // when a Q is already there makes sure the value really changes.
    altered = altered.replaceSection(10, 1, altered[10] == 'Q' ? "R" : "Q");
    f.store.set(Tone3000Client::tokensKey, altered);
    EXPECT_FALSE(f.client.loadTokens().has_value());

    // The intact value goes back first, so that the failures below come from the key alone.
    f.store.set(Tone3000Client::tokensKey, value);
    ASSERT_TRUE(platform::userProtectionKeyFile().deleteFile());
    EXPECT_FALSE(f.client.loadTokens().has_value()) << "no key";
    // Protecting any text creates a new key file. The old value must stay unreadable under it, not
    // turn into wrong tokens.
    ASSERT_TRUE(platform::protectForUser("makes another key").has_value());
    EXPECT_FALSE(f.client.loadTokens().has_value()) << "another key";
}

TEST(TokenStore, PlainJsonIsReadAndStoredProtectedAtTheNextSave)
{
    Fixture f;
    f.store.set(Tone3000Client::tokensKey, R"({"access_token":"SECRETplain","refresh_token":"SECRETr","expires_at":1e300})");
    const auto loaded = f.client.loadTokens();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->accessToken == "SECRETplain");
    // An expiry beyond 64 bits is cut to the largest value instead of overflowing in the
    // conversion.
    EXPECT_EQ(loaded->expiresAt, std::numeric_limits<juce::int64>::max());
    f.client.saveTokens(*loaded);
    EXPECT_TRUE(f.store.get(Tone3000Client::tokensKey).startsWith("p1:"));
    EXPECT_TRUE(f.client.loadTokens()->accessToken == "SECRETplain");
}

TEST(TokenStore, StoredTokensThatAreNotHeaderTextAreNone)
{
    Fixture f;
    // Each value breaks one rule: a line break or a space in the access token, a line break in the
    // refresh token, an empty access token, an array in place of an object, and a prefix with no
    // valid data behind it. One bad token rejects the whole pair.
    const char* values[] = {
        R"({"access_token":"SECRET\r\nX-Evil: 1","refresh_token":"r","expires_at":5000000})",
        R"({"access_token":"SECRET a","refresh_token":"r","expires_at":5000000})",
        R"({"access_token":"SECRETa","refresh_token":"r\n","expires_at":5000000})",
        R"({"access_token":"","refresh_token":"r","expires_at":5000000})",
        R"([1])",
        "p1:garbage",
    };
    for (const auto* value : values)
    {
        f.store.set(Tone3000Client::tokensKey, value);
        EXPECT_FALSE(f.client.loadTokens().has_value());
    }
    // Found by the reader fuzzer: a settings value that is not well-formed UTF-8 (here an
    // overlong zero inside a protected value) overran JUCE's copy of it and broke the heap.
    const std::string damaged = "p1:iCFe9GXl03l/RORcE3QpEY48dZ\xc0\x80Thy/jcnOV8PdnXiEFJDu/P80aD7hGCB3TISsVH1bn" + std::string(4000, 'A');
    f.store.set(Tone3000Client::tokensKey, juce::String::fromUTF8(damaged.data(), (int) damaged.size()));
    EXPECT_FALSE(f.client.loadTokens().has_value());

    // Also found by it: the smallest expiry overflowed the expiry check (the sanitizer run sees
    // it). The largest still reads; one past either end overflows the JSON reader, so is none.
    f.store.set(Tone3000Client::tokensKey, R"({"access_token":"SECRETa","refresh_token":"r","expires_at":-9223372036854775807})");
    ASSERT_TRUE(f.client.loadTokens().has_value());
    bool answered = false;
    // The call starts a refresh, and as the transport drops it, the callback is never run.
    f.client.withAccessToken([&answered](Result<juce::String>) { answered = true; });
    EXPECT_FALSE(answered) << "long expired: it waits for a refresh";
    // The reader adds the digits up before it applies the sign, and 9223372036854775808 is one
    // more than a signed 64-bit number holds.
    f.store.set(Tone3000Client::tokensKey, R"({"access_token":"SECRETa","refresh_token":"r","expires_at":-9223372036854775808})");
    EXPECT_FALSE(f.client.loadTokens().has_value());
}

TEST(TokenStore, WithoutProtectionNothingIsStored)
{
    Fixture f;
    f.store.set(Tone3000Client::tokensKey, "earlier");
    // Both replacements return nothing, as if protection had failed. The call gives back the
    // functions in use until now; they are set for the whole process and must be restored for the
    // tests that follow.
    auto real = platform::setUserProtection({ [](const juce::String&) { return std::optional<juce::String>(); },
                                              [](const juce::String&) { return std::optional<juce::String>(); } });
    f.client.saveTokens(stored);
    platform::setUserProtection(std::move(real));
    EXPECT_EQ(f.store.get(Tone3000Client::tokensKey), "earlier") << "never the plain text";
}

TEST(TokenStore, AnEmptyOriginIsTheBuildsDefaultUnlessGiven)
{
    NoTransport transport;
    SettingsStore store;
    // With neither an origin nor a client id given, both come from the static defaults.
    const Tone3000Client client(transport, store);
    EXPECT_EQ(client.baseUrl, Tone3000Client::defaultBaseUrl());
    EXPECT_EQ(client.clientId, Tone3000Client::defaultClientId());
}
} // namespace
