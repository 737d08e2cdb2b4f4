#include "tests/session/SessionFixture.h"

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;

// The origin of a port nothing listens on any more.
juce::String closedOrigin()
{
    LoopbackHttpServer gone;
    return juce::String(gone.origin());
}

using SessionLifetime = SessionTest;

TEST_F(SessionLifetime, PanelsShareOneSessionUntilTheLastLetsItGo)
{
    openSession("shared");
    auto second = Session::shared();
    EXPECT_EQ(second.get(), session.get());
    std::weak_ptr<Session> first = session;
    session.reset();
    EXPECT_FALSE(first.expired());
    second.reset();
    EXPECT_TRUE(first.expired());

    // A fresh session, not opened: a sign-in does nothing.
    session = Session::shared();
    StandInBrowser browser;
    session->signIn();
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(session->state(), Session::SignedOut);
}

TEST_F(SessionLifetime, ASecondOpenChangesNothing)
{
    openSession("first-folder");
    const auto other = freshFolder("second-folder");
    session->open(other);
    EXPECT_FALSE(other.exists());
    EXPECT_TRUE(folder.getChildFile(Session::lockFileName).existsAsFile()) << "the lock lies in the session's own folder";
}

TEST_F(SessionLifetime, AFolderOfOthersIsMadeTheUsersOwn)
{
    folder = freshFolder("wide-open");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    storePlainTokens(folder, anHourFromNow());
    ASSERT_EQ(::chmod(folder.getChildFile(Session::settingsFileName).getFullPathName().toRawUTF8(), 0644), 0);
    openOn(folder, closedOrigin());
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder.getChildFile(Session::settingsFileName)), 0600);
}

TEST_F(SessionLifetime, StoredTokensAndNoServiceKeepTheUserSignedIn)
{
    folder = freshFolder("offline");
    storePlainTokens(folder, anHourFromNow());
    Session::setServiceForTesting(closedOrigin(), "tq_test");
    session = Session::shared();
    ChangeCounter changes(*session);
    session->open(folder);
    EXPECT_EQ(session->state(), Session::SignedIn);
    EXPECT_EQ(changes.count, 0);

    ASSERT_TRUE(pumpUntil([&] { return changes.count == 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(session->state(), Session::SignedIn);
    EXPECT_FALSE(session->user().has_value());
}

TEST_F(SessionLifetime, ExpiredTokensWhoseRefreshIsRefusedSignOut)
{
    folder = freshFolder("refused");
    storePlainTokens(folder, juce::Time::currentTimeMillis() - 1000);
    server.on("/api/v1/oauth/token", reply(400, R"({"error": "invalid_grant"})"));
    openOn(folder);
    EXPECT_EQ(session->state(), Session::SignedIn);
    ASSERT_TRUE(pumpUntil([&] { return session->state() == Session::SignedOut; }));
    EXPECT_TRUE(session->errorText().isEmpty());
    EXPECT_FALSE(settingsAt(folder)->containsKey("t3k_tokens"));
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].rfind("POST /api/v1/oauth/token ", 0), 0u);
    EXPECT_NE(requests[0].find("refresh_token=SECRET-stored-refresh"), std::string::npos);
}
} // namespace
