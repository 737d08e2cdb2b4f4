#include "galdris/t3k/SessionMessages.h"
#include "tests/session/SessionFixture.h"

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;
namespace messages = galdris::t3k::session_messages;

const char* const tokenPath = "/api/v1/oauth/token";
const char* const userPath = "/api/v1/user";
// Both tokens contain "SECRET", so one search of the settings file shows whether either was
// written in the clear.
const char* const tokenReply = R"({"access_token": "SECRET-access-1", "refresh_token": "SECRET-refresh-1", "expires_in": 3600})";
// The padding around the display name is deliberate: the session is expected to report "Alice A.".
const char* const userReply = R"({"id": "u1", "username": "alice", "display_name": "  Alice A. "})";

class SessionSignIn : public SessionTest
{
protected:
    void SetUp() override
    {
        server.on(tokenPath, reply(200, tokenReply));
        server.on(userPath, reply(200, userReply));
    }

    // Matches the start of each raw request. The space after the path keeps longer paths out, so a
    // request for "/api/v1/user/x" does not count for "/api/v1/user".
    size_t requestsTo(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& raw : server.requests())
            if (raw.rfind("POST " + path + " ", 0) == 0 || raw.rfind("GET " + path + " ", 0) == 0)
                ++n;
        return n;
    }
};

TEST_F(SessionSignIn, TheBrowserSignInEndsSignedInWithTheUserAndOwnerOnlyTokens)
{
    openSession("end-to-end");
    StandInBrowser browser;
    ChangeCounter changes(*session);

    session->signIn();
    EXPECT_EQ(session->state(), Session::SigningIn);
    // Has to be fatal, because the next line indexes the first opened address.
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_TRUE(browser.opened[0].startsWith(juce::String(server.origin()) + "/api/v1/oauth/authorize?"));
    EXPECT_EQ(browser.redirectUri(), "http://localhost:" + juce::String(browser.port()) + "/");
    // The state is already SigningIn when signIn() returns, but the change notice needs the
    // message loop.
    ASSERT_TRUE(pumpUntil([&] { return changes.count == 1; }));
    EXPECT_EQ(changes.states, std::vector<int>({ Session::SigningIn }));

    ASSERT_TRUE(sendRedirect(browser.port(), "code=SECRET-code-1&state=" + browser.state()));
    ASSERT_TRUE(pumpUntil([&] { return session->user().has_value(); }));
    EXPECT_EQ(session->state(), Session::SignedIn);
    EXPECT_EQ(session->user()->displayName, "Alice A.");
    EXPECT_TRUE(session->errorText().isEmpty());
    EXPECT_EQ(changes.states.back(), Session::SignedIn);

    // The exchange carried the redirect's code and the verifier of the challenge sent to the browser.
    const auto exchange = server.requests().at(0);
    EXPECT_EQ(exchange.rfind("POST /api/v1/oauth/token ", 0), 0u);
    EXPECT_NE(exchange.find("code=SECRET-code-1"), std::string::npos);
    // The form body starts after the blank line that ends the headers; the 4 skips the "\r\n\r\n"
    // itself.
    const auto form = t3k::ui::parseQuery(juce::String(exchange.substr(exchange.find("\r\n\r\n") + 4)));
    EXPECT_TRUE(form["code_verifier"].isNotEmpty());
    // Hashing the verifier again must give the challenge the browser was sent, which ties the
    // exchange to this sign-in.
    EXPECT_TRUE(t3k::ui::pkceChallenge(form["code_verifier"]) == browser.lastQuery()["code_challenge"]);
    EXPECT_TRUE(form["redirect_uri"] == browser.redirectUri());

    const auto settings = folder.getChildFile(Session::settingsFileName);
    EXPECT_EQ(modeOf(settings), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    const auto stored = settingsAt(folder);
    EXPECT_EQ(stored->getValue(Session::splashSeenKey), "true");
    const auto tokens = stored->getValue("t3k_tokens");
    EXPECT_TRUE(tokens.startsWith("p1:")) << "the tokens are kept protected";
    EXPECT_FALSE(settings.loadFileAsString().contains("SECRET"));
}

TEST_F(SessionSignIn, ABrowserThatCannotBeOpenedStopsTheListener)
{
    openSession("no-browser");
    StandInBrowser browser;
    browser.answer = false;
    session->signIn();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(session->state(), Session::SignedOut);
    EXPECT_EQ(session->errorText(), messages::browserFailed);
    // A redirect that cannot be sent shows that nothing listens on the port any more.
    EXPECT_FALSE(sendRedirect(browser.port(), "code=SECRET-code-2&state=" + browser.state()));
}

TEST_F(SessionSignIn, AListenerThatCannotStartOpensNoBrowser)
{
    openSession("no-listener");
    StandInBrowser browser;
    // Must come before signIn(), since it makes the next listener start fail.
    Session::failNextListenerStartForTesting();
    session->signIn();
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(session->state(), Session::SignedOut);
    EXPECT_EQ(session->errorText(), messages::listenerFailed);
}

TEST_F(SessionSignIn, RedirectsThatEndTheSignInWithoutTokens)
{
    struct Case
    {
        const char* name;
        int tokenStatus;       // of the exchange, when one is made
        bool firstOfTwo;       // two sign-ins, the redirect carrying the first one's state
        juce::String query;    // "<state>" stands for the sign-in's state
        juce::String expected; // the error text
    };
    const Case cases[] = {
        { "state of an earlier sign-in", 200, true, "code=SECRET-code-3&state=<state>", messages::signInFailed("state_mismatch") },
        { "access denied", 200, false, "error=access_denied&state=<state>", messages::signInFailed("access_denied") },
        { "no code", 200, false, "state=<state>", messages::signInFailed("missing_code") },
        { "exchange answered 500", 500, false, "code=SECRET-code-4&state=<state>", messages::signInFailed("token_exchange_failed") },
        { "canceled", 200, false, "canceled=true&state=<state>", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The server is shared by all cases, so the token reply is set again on each pass;
        // otherwise the 500 of one case would carry over into the next.
        server.on(tokenPath, reply(c.tokenStatus, c.tokenStatus == 200 ? tokenReply : "{}"));
        openSession(std::string("redirect-") + c.name);
        StandInBrowser browser;
        session->signIn();
        // Taken before the optional second sign-in. In the first case the redirect then goes to
        // the newer listener's port with the older state, which must end in "state_mismatch".
        const auto state = browser.state();
        if (c.firstOfTwo)
        {
            session->signIn();
            ASSERT_FALSE(browser.state() == state);
        }
        ASSERT_TRUE(sendRedirect(browser.port(), c.query.replace("<state>", state)));
        ASSERT_TRUE(pumpUntil([&] { return session->state() == Session::SignedOut; }));
        // Keeps the loop running after the sign-in has ended, so that a late result would still
        // show up in the checks below.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(session->state(), Session::SignedOut);
        EXPECT_EQ(session->errorText(), c.expected);
        EXPECT_FALSE(session->user().has_value());
        EXPECT_FALSE(settingsAt(folder)->containsKey("t3k_tokens"));
        session.reset();
    }
}

TEST_F(SessionSignIn, CancelEndsTheSignInAndARedirectOnItsWayIsIgnored)
{
    openSession("cancel");
    StandInBrowser browser;
    session->signIn();
    session->cancelSignIn();
    EXPECT_EQ(session->state(), Session::SignedOut);
    EXPECT_TRUE(session->errorText().isEmpty());
    EXPECT_FALSE(sendRedirect(browser.port(), "code=SECRET-code-5&state=" + browser.state())) << "the listener is stopped";

    // This redirect reaches the listener; the cancel runs before it is delivered.
    session->signIn();
    ChangeCounter changes(*session);
    ASSERT_TRUE(sendRedirect(browser.port(), "code=SECRET-code-6&state=" + browser.state()));
    session->cancelSignIn();
    ASSERT_TRUE(pumpUntil([&] { return changes.count >= 1; }));
    // Gives the redirect that was already accepted time to arrive. The state staying SignedOut and
    // the absence of token requests show that it was dropped.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(session->state(), Session::SignedOut);
    EXPECT_TRUE(session->errorText().isEmpty());
    EXPECT_EQ(requestsTo(tokenPath), 0u);
}

TEST_F(SessionSignIn, SigningOutDuringASignInLeavesItsListenerToComplete)
{
    openSession("sign-out-during");
    StandInBrowser browser;
    session->signIn();
    // Unlike cancelSignIn(), signOut() leaves the listener running, so the redirect below is still
    // accepted and its sign-in completes.
    session->signOut();
    EXPECT_EQ(session->state(), Session::SignedOut);
    ASSERT_TRUE(sendRedirect(browser.port(), "code=SECRET-code-7&state=" + browser.state()));
    ASSERT_TRUE(pumpUntil([&] { return session->user().has_value(); }));
    EXPECT_EQ(session->state(), Session::SignedIn);
}

TEST_F(SessionSignIn, SigningOutForgetsTheTokensAndTheUser)
{
    openSession("sign-out");
    StandInBrowser browser;
    session->signIn();
    ASSERT_TRUE(sendRedirect(browser.port(), "code=SECRET-code-8&state=" + browser.state()));
    ASSERT_TRUE(pumpUntil([&] { return session->user().has_value(); }));
    session->signOut();
    // No pumping is needed here: the state, the user and the stored tokens are gone by the time
    // signOut() returns. The settings file itself stays, still with owner-only access.
    EXPECT_EQ(session->state(), Session::SignedOut);
    EXPECT_FALSE(session->user().has_value());
    EXPECT_FALSE(settingsAt(folder)->containsKey("t3k_tokens"));
    EXPECT_EQ(modeOf(folder.getChildFile(Session::settingsFileName)), 0600);
}
} // namespace
