/*
 * Drives Tone3000Client's token refresh and code exchange against a loopback HTTP server, with a
 * clock and a token store that the tests control. A test stores a token pair, scripts the reply at
 * the token path, asks for a token and pumps the message loop until its callbacks have run. A
 * reply made with a final true is held until server.release(), so a test can act while the request
 * is under way: add a waiter, save from a second client or destroy the client. The checks then
 * cover the results, the number of posts, the form sent and what is left in the store.
 */
#include "tests/t3k/ClientFixture.h"
#include "tovrel/ParseJson.h"

#include <gtest/gtest.h>

namespace
{
using namespace t3k::ui;
using quorvane_test::ClientFixture;
using quorvane_test::pumpUntil;

// In milliseconds, like f.now and expiresAt; the first test sets its clock 60000 and then 59999
// before this moment.
constexpr juce::int64 expiry = 1'700'000'100'000;

// Collects what withAccessToken delivers. The callbacks from next() hold this object's address, so
// it must stay in place while one is pending. They share one vector: an index gives the order of
// arrival.
struct Answers
{
    std::vector<Result<juce::String>> got;
    Tone3000Client::TokenCallback next()
    {
        return [this](Result<juce::String> r) { got.push_back(std::move(r)); };
    }
};

TEST(TokenRefresh, OnePostServesEveryWaiterInOrderJustPastTheMargin)
{
    ClientFixture f;
    f.saveStored("SECRETold", "SECRETold-refresh", expiry);
    f.server.on(ClientFixture::tokenPath,
                ClientFixture::reply(200, R"({"access_token":"SECRETnew","refresh_token":"SECRETnew-refresh","expires_in":3600})", true));

    Answers answers;
    // Exactly 60000 ms left still counts as valid, so the stored token arrives inside the call,
    // without pumping and without a request.
    f.now = expiry - 60000;
    f.client->withAccessToken(answers.next());
    ASSERT_EQ(answers.got.size(), 1u) << "still valid: at once";
    EXPECT_TRUE(answers.got[0].ok && answers.got[0].value == "SECRETold");
    EXPECT_EQ(f.server.requestCount(), 0u);

    // One millisecond less falls inside the margin: these calls must wait for a refresh.
    f.now = expiry - 59999;
    f.client->withAccessToken(answers.next());
    f.client->withAccessToken(answers.next());
    // Once the post has reached the server, the next call is sure to meet a refresh already
    // started and has to join it.
    ASSERT_TRUE(f.server.waitForRequests(1, 10000));
    f.client->withAccessToken(answers.next()); // while the refresh is under way
    // The reply is still held, so the only answer is the one from before the margin.
    EXPECT_EQ(answers.got.size(), 1u);
    f.server.release();
    ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 4; }, 10000));

    // Starts at 1 because answer 0 was the old token, given while it was still valid.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(answers.got[i].ok && answers.got[i].value == "SECRETnew") << "waiter " << i;
    EXPECT_EQ(f.server.requestCount(), 1u);
    const auto raw = f.server.lastRequest();
    EXPECT_EQ(ClientFixture::requestLine(raw), "POST /api/v1/oauth/token HTTP/1.1");
    EXPECT_TRUE(ClientFixture::body(raw) == "grant_type=refresh_token&refresh_token=SECRETold-refresh&client_id=tq_test");
    EXPECT_TRUE(ClientFixture::hasHeader(raw, "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_FALSE(ClientFixture::hasHeaderNamed(raw, "Authorization"));

    const auto stored = f.client->loadTokens();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->accessToken == "SECRETnew" && stored->refreshToken == "SECRETnew-refresh");
    // The lifetime counts from the clock at the answer, in seconds turned to milliseconds:
    // 1'700'000'040'001 + 3'600'000 = 1'700'003'640'001.
    EXPECT_EQ(stored->expiresAt, f.now + 3600 * 1000);
    EXPECT_EQ(f.tokensChanged, 1);
    EXPECT_EQ(f.signedOut, 0);
}

// Shared by the refresh and the code exchange tests. The exchange test does not read signsOut; it
// keeps its expected errors in an array of its own.
struct FailureCase
{
    int status;
    const char* body;
    bool signsOut;
};

TEST(TokenRefresh, OnlyATerminalGrantErrorOf400Or401SignsOut)
{
    // Signing out takes both a 400 or 401 and a known error text, under "error" or "error_code"
    // and in exact case: "Invalid_Grant" does not count, nor does invalid_grant with a 500. A 200
    // without an access token, or with a line break or a space in either token, fails too but
    // keeps the stored pair.
    const FailureCase cases[] = {
        { 400, R"({"error":"invalid_grant"})", true },
        { 400, R"({"error_code":"invalid_grant"})", true },
        { 401, R"({"error":"invalid_client"})", true },
        { 400, R"({"error":"refresh_token_not_found"})", true },
        { 500, R"({"error":"invalid_grant"})", false },
        { 400, R"({"error":"Invalid_Grant"})", false },
        { 400, R"({"error":"slow_down"})", false },
        { 200, R"({})", false },
        { 200, R"({"access_token":"SECRET\r\nX-Injected: 1"})", false },
        { 200, R"({"access_token":"SECRETok","refresh_token":"SECRET two"})", false },
        { 503, "not json", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        ClientFixture f;
        // An expiry equal to the clock is inside the margin, so the first call starts a refresh.
        f.saveStored("SECRETold", "SECRETold-refresh", f.now);
        f.server.on(ClientFixture::tokenPath, ClientFixture::reply(c.status, c.body));
        Answers answers;
        f.client->withAccessToken(answers.next());
        f.client->withAccessToken(answers.next());
        ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 2; }, 10000));
        for (const auto& answer : answers.got)
        {
            EXPECT_FALSE(answer.ok);
            // Waiters get this one error whatever the server said; the server's own text only
            // decides about signing out.
            EXPECT_EQ(answer.error, "token_refresh_failed");
        }
        EXPECT_EQ(f.signedOut, c.signsOut ? 1 : 0);
        // A failure that may pass leaves the stored pair in place for a later attempt.
        EXPECT_EQ(f.store.get(Tone3000Client::tokensKey).isEmpty(), c.signsOut);
        // One failed post answers both waiters: it is not repeated, and the second call sends none
        // of its own.
        EXPECT_EQ(f.server.requestCount(), 1u);
    }
}

TEST(TokenRefresh, TheLifetimeIsClampedAndAMissingOneExpiresAtTheAnswer)
{
    struct Case
    {
        const char* expiresIn;
        juce::int64 lifetimeMs;
    };
    // expires_in is in seconds and may have a fraction: 1.5 gives 1500 ms. A negative value
    // becomes 0, and 1e300 is cut to 315360000 s, which is 3650 days. A number inside a string
    // counts as missing and gives 0.
    const Case cases[] = {
        { "", 0 },
        { R"(,"expires_in":1.5)", 1500 },
        { R"(,"expires_in":-30)", 0 },
        { R"(,"expires_in":1e300)", 315360000000LL },
        { R"(,"expires_in":"3600")", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expiresIn);
        ClientFixture f;
        f.saveStored("SECRETold", "SECRETold-refresh", 0);
        f.server.on(ClientFixture::tokenPath, ClientFixture::reply(200, std::string(R"({"access_token":"SECRETnew")") + c.expiresIn + "}"));
        Answers answers;
        f.client->withAccessToken(answers.next());
        ASSERT_TRUE(pumpUntil([&] { return answers.got.size() == 1; }, 10000));
        // Even with a lifetime of 0 the waiter gets the new token; the expiry matters only to
        // later calls.
        EXPECT_TRUE(answers.got[0].ok);
        const auto stored = f.client->loadTokens();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->expiresAt, f.now + c.lifetimeMs);
        // The reply names no refresh token, and the old one is not carried over into the new pair.
        EXPECT_TRUE(stored->refreshToken.isEmpty());
    }
}

// Two instances over one shared file: the other one refreshed first and spent the token.
TEST(TokenRefresh, ARefreshTokenSpentByAnotherInstanceTakesItsNewerPair)
{
    const auto path = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("session.settings");
    juce::InterProcessLock lock("quorvane-test-refresh-" + juce::String(juce::Time::currentTimeMillis()));
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // With a negative value JUCE does not save on its own after a change; the file is written only
    // by an explicit save.
    options.millisecondsBeforeSaving = -1;
    options.processLock = &lock;
    // Each PropertiesFile keeps its own copy in memory, so the two stores stand for two program
    // instances that meet only in the file.
    juce::PropertiesFile mineFile(path, options), theirsFile(path, options);
    SettingsStore mine(&mineFile, &lock), theirs(&theirsFile, &lock);

    struct Case
    {
        juce::int64 theirExpiry;
        const char* expected;
        size_t posts;
    };
    const juce::int64 now = 1'700'000'000'000;
    const Case cases[] = {
        { now + 600000, "SECRETtheirs", 1 },        // valid: handed to the waiters
        { now, "SECRETafter-theirs", 2 },            // expiring too: one more refresh with their token
    };
    for (const auto& c : cases)
    {
        quorvane_test::LoopbackHttpServer server;
        HttpClient http;
        Tone3000Client client(http, mine, juce::String(server.origin()), "tq_test"), other(http, theirs, juce::String(server.origin()), "tq_test");
        int signedOut = 0;
        client.clock = other.clock = [now] { return now; };
        client.onSignedOut = [&] { ++signedOut; };
        // Expiry 0 makes the next withAccessToken refresh with SECRETmine-refresh.
        client.saveTokens({ "SECRETmine", "SECRETmine-refresh", 0 });
        theirs.refresh();

        server.on(ClientFixture::tokenPath, ClientFixture::reply(400, R"({"error":"refresh_token_already_used"})", true));
        std::vector<Result<juce::String>> got;
        client.withAccessToken([&](Result<juce::String> r) { got.push_back(r); });
        // The post with the old refresh token must be at the server before the other client saves;
        // this is the order in which a token gets spent by someone else.
        ASSERT_TRUE(server.waitForRequests(1, 10000));
        other.saveTokens({ "SECRETtheirs", "SECRETtheirs-refresh", c.theirExpiry });
        // The held request still gets its 400; the reply set here serves the second post. That
        // post comes because a pair expiring at now is inside the margin as well.
        if (c.posts == 2)
        {
            auto answer = ClientFixture::reply(200, R"({"access_token":"SECRETafter-theirs","expires_in":600})");
            server.on(ClientFixture::tokenPath, answer);
        }
        server.release();
        ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }, 10000));
        EXPECT_TRUE(got[0].ok && got[0].value == juce::String(c.expected));
        EXPECT_EQ(server.requestCount(), c.posts);
        if (c.posts == 2)
        {
            EXPECT_TRUE(ClientFixture::body(server.lastRequest()).find("refresh_token=SECRETtheirs-refresh&") != std::string::npos);
        }
        // A spent refresh token is no reason to sign out when the store holds a newer pair.
        EXPECT_EQ(signedOut, 0);
        EXPECT_FALSE(mine.get(Tone3000Client::tokensKey).isEmpty()) << "nothing cleared";
    }
}

TEST(TokenRefresh, AClientDestroyedMidRefreshCallsNoOne)
{
    ClientFixture f;
    f.saveStored("SECRETold", "SECRETold-refresh", 0);
    // A refusal that would sign out and empty the store if the client were still there to handle
    // it.
    f.server.on(ClientFixture::tokenPath, ClientFixture::reply(400, R"({"error":"invalid_grant"})", true));
    int called = 0;
    f.client->withAccessToken([&](Result<juce::String>) { ++called; });
    ASSERT_TRUE(f.server.waitForRequests(1, 10000));
    f.client.reset();
    f.server.release();
    // The condition never holds, so this pumps for the full 400 ms and gives a late callback time
    // to show itself.
    pumpUntil([] { return false; }, 400);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(f.signedOut, 0);
    EXPECT_FALSE(f.store.get(Tone3000Client::tokensKey).isEmpty());
}

TEST(TokenRefresh, TheCodeExchangeSendsItsFormAndNamesItsOwnFailure)
{
    const FailureCase cases[] = {
        { 400, R"({"error":"invalid_grant"})", false },
        { 401, R"({"error_code":"access_denied"})", false },
        { 200, R"({})", false },
        { 500, R"({"error":"invalid_grant"})", false },
        { 502, "", false },
    };
    // Matches cases by index. A 400 or 401 passes the server's own error text on; a 200 without a
    // token, a 500 and a 502 give the general one.
    const char* expected[] = { "invalid_grant", "access_denied", "token_exchange_failed", "token_exchange_failed", "token_exchange_failed" };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].body);
        ClientFixture f;
        f.server.on(ClientFixture::tokenPath, ClientFixture::reply(cases[i].status, cases[i].body));
        std::vector<Result<Tokens>> got;
        // The code holds characters that a form must escape: "/+ &" becomes %2F%2B%20%26, with the
        // space as %20 and not as a plus. The verifier's "-" and "_" stay as they are.
        f.client->exchangeCode("SECRETcode/+ &", "SECRETverifier-_", "http://127.0.0.1:53124/", [&](Result<Tokens> r) { got.push_back(r); });
        ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }, 10000));
        EXPECT_FALSE(got[0].ok);
        EXPECT_EQ(got[0].error, juce::String(expected[i]));
        const auto raw = f.server.lastRequest();
        EXPECT_EQ(ClientFixture::requestLine(raw), "POST /api/v1/oauth/token HTTP/1.1");
        EXPECT_TRUE(ClientFixture::body(raw)
                    == "grant_type=authorization_code&code=SECRETcode%2F%2B%20%26&code_verifier=SECRETverifier-_"
                       "&redirect_uri=http%3A%2F%2F127.0.0.1%3A53124%2F&client_id=tq_test");
        EXPECT_TRUE(ClientFixture::hasHeader(raw, "Content-Type: application/x-www-form-urlencoded"));
        EXPECT_FALSE(ClientFixture::hasHeaderNamed(raw, "Authorization"));
        EXPECT_TRUE(f.store.get(Tone3000Client::tokensKey).isEmpty()) << "the exchange stores nothing";
    }

    // The successful exchange hands the whole pair to its callback, with 60 s turned into an
    // expiry 60000 ms after the clock.
    ClientFixture f;
    f.server.on(ClientFixture::tokenPath, ClientFixture::reply(200, R"({"access_token":"SECRETa","refresh_token":"SECRETr","expires_in":60})"));
    std::vector<Result<Tokens>> got;
    f.client->exchangeCode("SECRETcode", "SECRETverifier", "http://127.0.0.1:1/", [&](Result<Tokens> r) { got.push_back(r); });
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }, 10000));
    EXPECT_TRUE(got[0].ok && got[0].value.accessToken == "SECRETa" && got[0].value.refreshToken == "SECRETr");
    EXPECT_EQ(got[0].value.expiresAt, f.now + 60000);
}
} // namespace
