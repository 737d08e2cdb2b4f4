/*
 * Runs the update check from end to end against an HTTP server on this machine. startAsync starts
 * a background job, which fetches the versions document, records its times in the cache file and
 * sends the result to the message thread. The tests pump messages to let that callback run, and
 * join the jobs where the final state of the cache matters. The server counts its requests and can
 * hold or stall a reply, which allows a look at a check that is only half done.
 */
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Sanitized.h"
#include "tests/tovrel/UpdateTestSupport.h"
#include "tovrel/Jobs.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using quorvane_test::LoopbackHttpServer;
using quorvane_test::pumpUntil;
using tovrel::TovrelUpdates;
using tovrel::UpdateInfo;
using update_test::current;
using update_test::document;
using update_test::product;

// The body is sent just as given, so broken or oversized text can be served as JSON as well.
LoopbackHttpServer::Reply json(const juce::String& body, int status = 200)
{
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "application/json" } };
    reply.body = body.toStdString();
    return reply;
}

// What reached the callback, and whether it ran on the message thread each time.
struct Results
{
    std::vector<UpdateInfo> infos;
    bool allOnMessageThread = true;

    // The callback keeps a pointer to this object, which therefore has to stay in place until the
    // last one has run. The vector has no lock: it relies on callbacks coming on the message
    // thread, where the test reads it. The flag never returns to true after one call elsewhere.
    std::function<void(UpdateInfo)> callback()
    {
        return [this](UpdateInfo info) {
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            infos.push_back(std::move(info));
        };
    }
};

// Every job of the runner joined (it is a DeletedAtShutdown), so a job that went wrong shows now.
void joinJobs() { juce::DeletedAtShutdown::deleteAll(); }

// A new server and empty results for each test, so request counts start from zero.
class UpdateCheck : public update_test::UpdateEnvironment
{
protected:
    LoopbackHttpServer server;
    Results results;
    const TovrelUpdates updates { product, current };
};

TEST_F(UpdateCheck, DownloadsOnceADayRecordsTheAttemptFirstAndDeliversOnTheMessageThreadConcurrent)
{
    auto reply = json(document("1.2.14"));
    reply.hold = true; // the cache is looked at while the request waits
    server.on("/versions.json", reply);
    useAddress(juce::String(server.url("/versions.json")));
    // Keys the check has no use for, and another product's snooze. Both must survive the write of
    // the attempt and the write of the result.
    seedCache(R"({"custom": {"kept": true}, "snooze": {"other": {"version": "1.0", "until": 1}}})");

    const auto before = TovrelUpdates::nowSeconds();
    ASSERT_TRUE(updates.startAsync(results.callback()));
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    {
        // The request has arrived but its reply is held, so the file may show the attempt and
        // nothing else. With the attempt written first, even a host that never answers counts
        // towards the hourly limit.
        const auto during = cacheValue();
        EXPECT_GE(static_cast<juce::int64>(during["attempted"]), before);
        EXPECT_TRUE(during["fetched"].isVoid());
        EXPECT_TRUE(during["products"].isVoid());
    }
    server.release();

    ASSERT_TRUE(pumpUntil([&] { return ! results.infos.empty(); }, 10000));
    quorvane_test::pumpUntil([] { return false; }, 200); // a second callback would come now
    ASSERT_EQ(results.infos.size(), 1u);
    EXPECT_TRUE(results.allOnMessageThread);
    const auto& info = results.infos[0];
    EXPECT_TRUE(info.available);
    EXPECT_FALSE(info.important);
    EXPECT_FALSE(info.snoozed);
    EXPECT_EQ(info.version, "1.2.14");
    EXPECT_EQ(info.url, "https://example.invalid/get");
    EXPECT_EQ(info.notes, "https://example.invalid/notes");

    const auto request = juce::String(server.lastRequest());
    EXPECT_TRUE(request.startsWith("GET /versions.json "));
    EXPECT_TRUE(request.contains("\r\nUser-Agent: Tovrel-Update-Check/1\r\n")) << request;
    // First and last position agree, so the header is there once: the client's own default was
    // replaced, not joined by a second one.
    EXPECT_EQ(request.indexOfIgnoreCase("user-agent:"), request.lastIndexOfIgnoreCase("user-agent:"));

    // After this no job can still be writing the file that is read next.
    joinJobs();
    const auto after = cacheValue();
    EXPECT_GE(static_cast<juce::int64>(after["fetched"]), before);
    // A successful download stamps both times with the same second.
    EXPECT_EQ(static_cast<juce::int64>(after["attempted"]), static_cast<juce::int64>(after["fetched"]));
    EXPECT_EQ(after["products"]["quorvane-board"]["version"].toString(), "1.2.14");
    EXPECT_TRUE(static_cast<bool>(after["custom"]["kept"]));
    EXPECT_EQ(after["snooze"]["other"]["version"].toString(), "1.0");
    const auto text = cache.loadFileAsString();
    EXPECT_GT(text.indexOf("\r\n"), 0);
    for (int i = text.indexOfChar('\n'); i >= 0; i = text.indexOfChar(i + 1, '\n'))
        EXPECT_EQ(text[i - 1], '\r') << "bare LF at " << i;

    // The same day: no request, the answer straight from the cache.
    EXPECT_FALSE(updates.startAsync(results.callback()));
    ASSERT_TRUE(pumpUntil([&] { return results.infos.size() == 2; }, 5000));
    EXPECT_EQ(results.infos[1].version, "1.2.14");
    EXPECT_EQ(server.requestCount(), 1u);

    // A snoozed version is still delivered: the chip decides what to show.
    updates.snooze("1.2.14");
    EXPECT_FALSE(updates.startAsync(results.callback()));
    ASSERT_TRUE(pumpUntil([&] { return results.infos.size() == 3; }, 5000));
    EXPECT_TRUE(results.infos[2].snoozed);
}

TEST_F(UpdateCheck, EveryFailureIsSilentButItsAttemptIsRecordedConcurrent)
{
    // A valid offer apart from its length, so size is the only reason to refuse it. It is served
    // over HTTP and also read from a local file, as the limit holds for both.
    const auto padded = document("1.2.14", R"(, "pad": ")" + juce::String::repeatedString("x", 300000) + "\"");
    ASSERT_GT(padded.getNumBytesAsUTF8(), 300000u);
    auto html = LoopbackHttpServer::Reply();
    html.status = 500;
    html.headers = { { "Content-Type", "text/html" } };
    // A usable document sits inside the page, so neither the error status nor the markup may be
    // overlooked.
    html.body = "<html><body>" + document("1.2.14").toStdString() + "</body></html>";
    const auto hop = [](const std::string& to) {
        LoopbackHttpServer::Reply reply;
        reply.redirectTo = to;
        return reply;
    };
    server.on("/big", json(padded));
    server.on("/array", json("[]"));
    server.on("/empty-products", json(R"({"products": []})"));
    server.on("/not-json", json("{\"products\": {"));
    server.on("/html", html);
    // Starting at /one takes three redirects to reach the document, one too many: the server sees
    // /one, /two and /three, and the last address is never asked for.
    server.on("/one", hop("/two"));
    server.on("/two", hop("/three"));
    server.on("/three", hop("/versions.json"));
    server.on("/versions.json", json(document("1.2.14")));

    const auto bigFile = folder.getChildFile("big.json");
    ASSERT_TRUE(bigFile.replaceWithText(padded));

    struct Case
    {
        juce::String address;
        size_t requests; // what the server sees of it
    };
    const Case cases[] = {
        { server.url("/big"), 1 },   { server.url("/array"), 1 },           { server.url("/empty-products"), 1 },
        { server.url("/not-json"), 1 }, { server.url("/html"), 1 },         { server.url("/one"), 3 },
        { bigFile.getFullPathName(), 0 }, { folder.getChildFile("missing.json").getFullPathName(), 0 },
        { "http://127.0.0.1:9/versions.json", 0 }, { "http://example.invalid/versions.json", 0 }, // refused: http off this machine
    };
    // A running total, as the server's count is not reset between rows. The first five rows bring
    // it to 5, and the three requests from /one make it 8.
    size_t seen = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.address);
        // Otherwise the attempt of the previous row would hold this one back for an hour, and
        // startAsync would return false.
        cache.deleteFile();
        useAddress(c.address);
        const auto before = TovrelUpdates::nowSeconds();
        ASSERT_TRUE(updates.startAsync(results.callback()));
        seen += c.requests;
        EXPECT_TRUE(server.waitForRequests(seen, 5000));
        quorvane_test::pumpUntil([] { return false; }, 100); // whatever the job read, it has digested it
        joinJobs();
        // A callback posted just before the job ended would still be waiting in the queue. Pumping
        // once more after the join brings it out.
        quorvane_test::pumpUntil([] { return false; }, 100);
        EXPECT_TRUE(results.infos.empty());
        const auto value = cacheValue();
        EXPECT_GE(static_cast<juce::int64>(value["attempted"]), before);
        EXPECT_TRUE(value["fetched"].isVoid());
        // Also rules out a second try at the same address.
        EXPECT_EQ(server.requestCount(), seen);
    }

    // Two hops are allowed, and a local file is read without a request.
    const auto goodFile = folder.getChildFile("versions.json");
    ASSERT_TRUE(goodFile.replaceWithText(document("1.2.14")));
    for (const auto& address : { juce::String(server.url("/two")), goodFile.getFullPathName() })
    {
        SCOPED_TRACE(address);
        cache.deleteFile();
        results.infos.clear();
        useAddress(address);
        const auto requestsBefore = server.requestCount();
        ASSERT_TRUE(updates.startAsync(results.callback()));
        ASSERT_TRUE(pumpUntil([&] { return results.infos.size() == 1; }, 10000));
        EXPECT_EQ(results.infos[0].version, "1.2.14");
        // A path starting with a slash is the local file and needs no request. The other address
        // costs three: /two, /three and the document itself.
        EXPECT_EQ(server.requestCount() - requestsBefore, address.startsWith("/") ? 0u : 3u);
    }
}

TEST_F(UpdateCheck, ShutDownCancelsADownloadStalledAfterItsHeadersConcurrent)
{
    // Long enough that plenty of the body is still to come when the server stalls.
    auto stalled = json(document("1.2.14", R"(, "pad": ")" + juce::String::repeatedString("x", 100000) + "\""));
    stalled.stall = true;
    server.on("/versions.json", stalled);
    useAddress(juce::String(server.url("/versions.json")));

    ASSERT_TRUE(updates.startAsync(results.callback()));
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    juce::Thread::sleep(100); // into the body, where only a cancel ends the read

    // Unsigned milliseconds, so the difference is right even if the counter wraps in between.
    const auto start = juce::Time::getMillisecondCounter();
    joinJobs();
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    // A cancelled read can sit out the transfer's one-second wait before it notices.
    EXPECT_LT(elapsed, quorvane_test::sanitizedOr(1500u, 3000u));

    // A cancelled job may neither deliver late nor record a fetch: with a fetch time and products
    // in the cache, the next download would wait a day.
    quorvane_test::pumpUntil([] { return false; }, 300);
    EXPECT_TRUE(results.infos.empty());
    EXPECT_TRUE(cacheValue()["fetched"].isVoid());
}
} // namespace
