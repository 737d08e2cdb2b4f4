/*
 * Drives the catalogue client against a loopback server and checks both sides: the raw requests
 * the server logged and the results the callbacks received. A test stores tokens, registers
 * replies by path, starts a request and then pumps until the answer has arrived before it reads
 * anything. Request counts matter as much as answers, since they show how often the client
 * refreshed its token or tried again.
 */
#include "t3k/records/ToneQuery.h"
#include "tests/t3k/ClientFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace t3k::ui;
using quorvane_test::ClientFixture;
using quorvane_test::pumpUntil;

// Well beyond the fixture's clock of 1'700'000'000'000, so stored tokens count as valid and the
// first request goes out without a refresh.
constexpr juce::int64 later = 1'800'000'000'000;

// Collects results in the order they arrive. The callbacks hold a pointer to this object, so it
// must stay in place until the awaited answers are in.
template <typename T>
struct Answers
{
    std::vector<Result<T>> got;
    std::function<void(Result<T>)> next()
    {
        return [this](Result<T> r) { got.push_back(std::move(r)); };
    }
    // The count is the total received so far, not the number still to come: pass 1, then 2, or the
    // current size plus one for the next answer.
    bool waitFor(size_t count) { return pumpUntil([&] { return got.size() >= count; }, 10000); }
};

TEST(CatalogueRequest, ListPathsArriveByteForByteWithTheBearerToken)
{
    ClientFixture f;
    f.saveStored("SECRETaccess", "SECRETrefresh", later);
    f.server.on("/api/v1/tones/search", ClientFixture::reply(200, R"({"data":[{"id":1}],"page":2})"));

    ToneQuery search;
    search.text = "fuzz face";
    search.sort = 1;
    search.gears = "amp";
    search.format = "nam";
    ToneQuery downloaded;
    downloaded.stream = 1;
    downloaded.gears = "amp";
    downloaded.tags = { "a b", "c" };

    Answers<juce::var> answers;
    f.client->listTones(toneListQuery(search, 2, -1), answers.next());
    // Waiting between the two requests ties index 0 and index 1, in the answers and in the
    // server's log, to the first and second request.
    ASSERT_TRUE(answers.waitFor(1));
    f.client->listTones(toneListQuery(downloaded, 1, 2), answers.next());
    ASSERT_TRUE(answers.waitFor(2));

    EXPECT_TRUE(answers.got[0].ok);
    EXPECT_EQ((int) answers.got[0].value["page"], 2);
    // This path has no registered reply, so the server answers 404; the request is still logged
    // and can be compared below.
    EXPECT_EQ(answers.got[1].error, "listTones failed: 404");
    const auto log = f.server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(ClientFixture::requestLine(log[0]),
              "GET /api/v1/tones/search?page=2&page_size=20&query=fuzz%20face&sort=trending&gears=amp&format=nam HTTP/1.1");
    EXPECT_EQ(ClientFixture::requestLine(log[1]), "GET /api/v1/tones/downloaded?page=1&page_size=20&gear=amp HTTP/1.1");
    for (const auto& raw : log)
    {
        EXPECT_TRUE(ClientFixture::hasHeader(raw, "Authorization: Bearer SECRETaccess"));
        EXPECT_FALSE(ClientFixture::hasHeaderNamed(raw, "Content-Type"));
    }
}

TEST(CatalogueRequest, AnUnauthorisedAnswerExpiresTheTokensAndRetriesOnceWithANewOne)
{
    ClientFixture f;
    f.saveStored("SECRETstale", "SECRETrefresh", later);
    f.server.on("/api/v1/user", ClientFixture::reply(401, ""));
    // This reply is held back until release(), which stops the exchange in the middle of the
    // refresh so that the saved tokens can be examined.
    f.server.on(ClientFixture::tokenPath, ClientFixture::reply(200, R"({"access_token":"SECRETfresh","expires_in":3600})", true));

    Answers<juce::var> answers;
    f.client->getUser(answers.next());
    // Two requests means that the refused GET and the token POST have both reached the server.
    ASSERT_TRUE(pumpUntil([&] { return f.server.requestCount() >= 2; }, 10000));
    EXPECT_EQ(f.client->loadTokens()->expiresAt, 0) << "saved expired before the refresh";
    EXPECT_EQ(f.tokensChanged, 1);
    // The new reply must be in place before the release; otherwise the retry would meet the 401
    // again.
    f.server.on("/api/v1/user", ClientFixture::reply(200, R"({"id":42,"username":"kim"})"));
    f.server.release();
    ASSERT_TRUE(answers.waitFor(1));

    EXPECT_TRUE(answers.got[0].ok);
    EXPECT_EQ(answers.got[0].value["username"].toString(), "kim");
    EXPECT_EQ(f.requestLines(), (std::vector<std::string> { "GET /api/v1/user HTTP/1.1", "POST /api/v1/oauth/token HTTP/1.1",
                                                            "GET /api/v1/user HTTP/1.1" }));
    const auto log = f.server.requests();
    EXPECT_TRUE(ClientFixture::hasHeader(log[0], "Authorization: Bearer SECRETstale"));
    EXPECT_TRUE(ClientFixture::hasHeader(log[2], "Authorization: Bearer SECRETfresh"));
}

TEST(CatalogueRequest, ASecondUnauthorisedAnswerIsDeliveredAfterOneRefresh)
{
    ClientFixture f;
    f.saveStored("SECRETstale", "SECRETrefresh", later);
    // This path answers 401 every time, so the retry with the new token is refused as well.
    f.server.on("/api/v1/tones/7", ClientFixture::reply(401, "{}"));
    f.server.on(ClientFixture::tokenPath, ClientFixture::reply(200, R"({"access_token":"SECRETfresh","expires_in":3600})"));

    Answers<HttpResponse> fetched;
    f.client->fetch("/api/v1/tones/7", "GET", {}, fetched.next());
    ASSERT_TRUE(fetched.waitFor(1));
    // fetch hands over any HTTP status as a successful result, whereas getTone below turns the
    // same 401 into an error.
    EXPECT_TRUE(fetched.got[0].ok);
    EXPECT_EQ(fetched.got[0].value.status, 401);
    // The three are the first GET, the token POST and the retried GET; getTone then adds three
    // more, which makes 6.
    EXPECT_EQ(f.server.requestCount(), 3u);

    Answers<juce::var> tone;
    f.client->getTone(7, tone.next());
    ASSERT_TRUE(tone.waitFor(1));
    EXPECT_EQ(tone.got[0].error, "getTone failed: 401");
    EXPECT_EQ(f.server.requestCount(), 6u) << "each request refreshes once, no more";
}

TEST(CatalogueRequest, StatusesBodiesAndUnreachableServices)
{
    ClientFixture f;
    f.saveStored("SECRETaccess", "SECRETrefresh", later);
    f.server.on("/api/v1/tones/5", ClientFixture::reply(200, "not json"));
    f.server.on("/api/v1/tones/6", ClientFixture::reply(500, "{}"));

    Answers<juce::var> answers;
    // No reply is registered for tone 404, so that id yields the status of the same number.
    for (const int id : { 404, 5, 6 }) // one after the other, so that the answers keep their order
    {
        f.client->getTone(id, answers.next());
        ASSERT_TRUE(answers.waitFor(answers.got.size() + 1));
    }
    EXPECT_EQ(answers.got[0].error, "getTone failed: 404");
    // A 200 whose body is not JSON still counts as success, with a void value.
    EXPECT_TRUE(answers.got[1].ok && answers.got[1].value.isVoid());
    EXPECT_EQ(answers.got[2].error, "getTone failed: 500");

    int closedPort = 0;
    {
        // This server exists only to obtain a port number; it is destroyed at the end of the
        // block, before the port is used.
        const quorvane_test::LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    // A closed port and an empty origin both end as status 0, the value reported when no HTTP
    // answer came.
    for (const auto& origin : { "http://127.0.0.1:" + juce::String(closedPort), juce::String() })
    {
        SCOPED_TRACE(origin);
        Tone3000Client unreachable(f.http, f.store, origin, "tq_test");
        Answers<juce::var> none;
        unreachable.listTones("/api/v1/tones/search?page=1&page_size=20", none.next());
        ASSERT_TRUE(none.waitFor(1));
        EXPECT_EQ(none.got[0].error, "listTones failed: 0");
    }
}

TEST(CatalogueRequest, BodiesAndPutsCarryJsonAndNoTokensMeansNoRequest)
{
    ClientFixture f;
    Answers<juce::var> signedOut;
    f.client->getUser(signedOut.next());
    // There is no pumping here: without tokens the callback must already have run when getUser
    // returns.
    ASSERT_EQ(signedOut.got.size(), 1u);
    EXPECT_EQ(signedOut.got[0].error, "not_authenticated");
    EXPECT_EQ(f.signedOut, 1);

    f.saveStored("SECRETaccess", "SECRETrefresh", later);
    Answers<HttpResponse> fetched;
    // A PUT announces JSON even with an empty body, while a DELETE with an empty body sends no
    // Content-Type.
    const std::pair<const char*, const char*> requests[] = { { "PUT", "" }, { "POST", R"({"on":true})" }, { "DELETE", "" } };
    for (const auto& [method, body] : requests)
    {
        f.client->fetch("/api/v1/tones/1/favorite", method, body, fetched.next());
        ASSERT_TRUE(fetched.waitFor(fetched.got.size() + 1));
    }
    const auto log = f.server.requests();
    // Exactly three requests also proves that the signed-out getUser sent nothing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(ClientFixture::hasHeader(log[0], "Content-Type: application/json"));
    EXPECT_TRUE(ClientFixture::hasHeader(log[1], "Content-Type: application/json"));
    EXPECT_EQ(ClientFixture::body(log[1]), R"({"on":true})");
    EXPECT_FALSE(ClientFixture::hasHeaderNamed(log[2], "Content-Type"));
    for (const auto& answer : fetched.got)
        EXPECT_EQ(answer.value.status, 404);
}
} // namespace
