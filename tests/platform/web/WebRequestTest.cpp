/*
 * Runs platform::WebRequest against a local HTTP server and checks both the outcome it reports and
 * the requests that really arrived. Each case registers replies by path, builds options with
 * get(), changes what it needs and calls fetch(). The server's request log then shows what was
 * sent, which matters most where a request or a redirect must be refused. The last case drives a
 * request directly, because it has to cancel it from a second thread.
 */
#include "platform/web/WebRequest.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using quorvane_test::LoopbackHttpServer;
using Outcome = platform::WebRequest::Outcome;

// Takes the options by value, so a case can pass a copy and go on changing its own for the next
// request.
platform::WebRequest::Response fetch(platform::WebRequest::Options options)
{
    platform::WebRequest request(std::move(options));
    return request.perform();
}

platform::WebRequest::Options get(const std::string& address)
{
    platform::WebRequest::Options options;
    options.address = address;
    // Keeps a hanging request from blocking the run, and is the yardstick for the cancel case,
    // which must end well before it.
    options.timeoutMs = 5000;
    return options;
}

std::string bodyOf(const platform::WebRequest::Response& response)
{
    return response.bytes.toString().toStdString();
}

LoopbackHttpServer::Reply text(std::string body, int status = 200)
{
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

LoopbackHttpServer::Reply redirect(std::string location, int status = 302)
{
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.redirectTo = std::move(location);
    return reply;
}

// The line breaks on both sides make this match a whole header line, so a longer value that merely
// starts the same doesn't count.
bool hasHeader(const std::string& request, const std::string& line)
{
    return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(WebRequest, DeliversStatusBytesAndHeaders)
{
    LoopbackHttpServer server;
    auto reply = text("{\"ok\":true}", 201);
    reply.headers.emplace_back("X-Quota", "7");
    server.on("/thing", reply);

    const auto response = fetch(get(server.url("/thing")));
    EXPECT_EQ(response.outcome, Outcome::answered);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(bodyOf(response), "{\"ok\":true}");
    EXPECT_EQ(response.headers["X-Quota"], "7");

    const auto missing = fetch(get(server.url("/nothing")));
    // An error status is still an answer: outcome tells how the exchange went, and status what the
    // server said.
    EXPECT_EQ(missing.outcome, Outcome::answered);
    EXPECT_EQ(missing.status, 404);
}

TEST(WebRequest, AClosedPortIsNoConnection)
{
    int closedPort = 0;
    {
        // The server lives only in this block, so the port number is a real one that nothing
        // listens on afterwards.
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    const auto response = fetch(get("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
    EXPECT_EQ(response.outcome, Outcome::noConnection);
    EXPECT_EQ(response.status, 0);
}

TEST(WebRequest, RefusedAddressesHeadersAndMethodsSendNothing)
{
    LoopbackHttpServer server;
    server.on("/", text("hello"));

    std::vector<platform::WebRequest::Options> refused;
    for (const auto* address : { "http://x.invalid/", "ftp://127.0.0.1/", "file:///etc/hostname" })
        refused.push_back(get(address));
    refused.push_back(get("https://u@127.0.0.1:" + std::to_string(server.port()) + "/"));
    auto injectedHeader = get(server.url("/"));
    // Sent as it is, the line break would end X-Note and make X-Evil a header of its own.
    injectedHeader.headers.set("X-Note", "a\r\nX-Evil: 1");
    refused.push_back(injectedHeader);
    auto injectedName = get(server.url("/"));
    injectedName.headers.set("X Note:", "a");
    refused.push_back(injectedName);
    auto injectedMethod = get(server.url("/"));
    injectedMethod.method = "GET /admin HTTP/1.1\r\n";
    refused.push_back(injectedMethod);
    auto remoteOrigin = get(server.url("/"));
    // The address passes without an origin, but a remote origin may not point at loopback.
    remoteOrigin.origin = "https://api.example";
    refused.push_back(remoteOrigin);

    for (auto& options : refused)
    {
        // Copied first, since the options are moved from before the failure message is built.
        const auto address = options.address;
        const auto response = fetch(std::move(options));
        EXPECT_EQ(response.outcome, Outcome::refused) << address;
    }
    // Several of the refused requests name this server's own port, so a zero count shows they were
    // stopped before sending.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(WebRequest, RedirectsToForbiddenTargetsAreRefusedWithoutFollowing)
{
    LoopbackHttpServer server;
    server.on("/", text("should not be reached"));
    const std::string targets[] = {
        "http://x.invalid/",
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
        "file:///etc/hostname",
        "https://u@127.0.0.1:" + std::to_string(server.port()) + "/",
        "javascript:alert(1)",
    };
    for (size_t i = 0; i < std::size(targets); ++i)
        server.on("/hop" + std::to_string(i), redirect(targets[i]));

    for (size_t i = 0; i < std::size(targets); ++i)
    {
        const auto response = fetch(get(server.url("/hop" + std::to_string(i))));
        EXPECT_EQ(response.outcome, Outcome::refused) << targets[i];
    }
    EXPECT_EQ(server.requestCount(), std::size(targets)); // only the redirecting requests arrived
}

TEST(WebRequest, FollowsRelativeRedirectsUpToTheAllowedCount)
{
    LoopbackHttpServer server;
    // Each location is resolved against the address that sent it, not the first one: "next"
    // becomes /a/next, and "last" from /b/third becomes /b/last.
    server.on("/a/start", redirect("next"));
    server.on("/a/next", redirect("/b/third?x=1", 301));
    server.on("/b/third", redirect("last", 308)); // no body, so a 308 is followed too
    server.on("/b/last", text("done"));

    server.on("/c/1", redirect("/c/2"));
    server.on("/c/2", redirect("/c/3"));
    server.on("/c/3", text("arrived"));

    auto twoHops = get(server.url("/c/1"));
    // The number counts hops, not requests. /c/1 to /c/3 takes two hops, so 2 arrives, 1 is
    // refused at the second redirect and 0 at the first.
    twoHops.redirects = 2;
    const auto allowed = fetch(twoHops);
    EXPECT_EQ(allowed.outcome, Outcome::answered);
    EXPECT_EQ(bodyOf(allowed), "arrived");

    auto oneHop = get(server.url("/c/1"));
    oneHop.redirects = 1;
    const auto tooMany = fetch(oneHop);
    EXPECT_EQ(tooMany.outcome, Outcome::refused);

    auto none = get(server.url("/c/1"));
    none.redirects = 0;
    EXPECT_EQ(fetch(none).outcome, Outcome::refused);

    const auto chain = fetch(get(server.url("/a/start")));
    EXPECT_EQ(chain.outcome, Outcome::answered);
    EXPECT_EQ(bodyOf(chain), "done");
    const auto log = server.requests();
    ASSERT_GE(log.size(), 4u);
    // The log also holds the /c/ requests made before, so the chain is read from its end.
    EXPECT_EQ(log[log.size() - 3].rfind("GET /a/next ", 0), 0u);
    EXPECT_EQ(log[log.size() - 2].rfind("GET /b/third?x=1 ", 0), 0u);
    EXPECT_EQ(log[log.size() - 1].rfind("GET /b/last ", 0), 0u);
}

TEST(WebRequest, AuthorizationStaysWithTheFirstOrigin)
{
    // Two ports on the same host make two origins, which lets one server show both sides of the
    // rule.
    LoopbackHttpServer server(2);
    server.on("/same", redirect("/landing"), 0);
    server.on("/landing", text("here"), 0);
    server.on("/other", redirect(server.url("/landing", 1)), 0);
    server.on("/landing", text("there"), 1);

    for (const auto* path : { "/same", "/other" })
    {
        auto options = get(server.url(path));
        options.headers.set("Authorization", "Bearer secret-token");
        EXPECT_EQ(fetch(options).outcome, Outcome::answered) << path;
    }

    const auto log = server.requests();
    // Two requests for each path: entries 0 and 1 belong to /same, 2 and 3 to /other.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(hasHeader(log[0], "Authorization: Bearer secret-token"));
    EXPECT_TRUE(hasHeader(log[1], "Authorization: Bearer secret-token")); // another path, same origin
    EXPECT_TRUE(hasHeader(log[2], "Authorization: Bearer secret-token"));
    EXPECT_EQ(log[3].find("Authorization"), std::string::npos);         // the second port
    EXPECT_EQ(log[3].find("secret-token"), std::string::npos);
}

TEST(WebRequest, SeeOtherTurnsAPostIntoAGetWhileTemporaryRedirectIsHandedBack)
{
    LoopbackHttpServer server;
    server.on("/form303", redirect("/result", 303));
    server.on("/form307", redirect("/result", 307));
    server.on("/result", text("result"));

    auto post = get(server.url("/form303"));
    post.method = "POST";
    // The 10 is the length of "name=value" without its closing null, which must not be sent.
    post.body = juce::MemoryBlock("name=value", 10);
    post.headers.set("Content-Type", "application/x-www-form-urlencoded");
    const auto seeOther = fetch(post);
    EXPECT_EQ(seeOther.outcome, Outcome::answered);
    EXPECT_EQ(bodyOf(seeOther), "result");
    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("POST /form303 ", 0), 0u);
    EXPECT_NE(log[0].find("\r\n\r\nname=value"), std::string::npos);
    EXPECT_EQ(log[1].rfind("GET /result ", 0), 0u);
    // The GET carries no body, so the Content-Type that described it has to go too.
    EXPECT_EQ(log[1].find("name=value"), std::string::npos);
    EXPECT_EQ(log[1].find("Content-Type"), std::string::npos);

    post.address = server.url("/form307");
    const auto temporary = fetch(post);
    // A 307 asks for the same method and body again. The POST isn't repeated: the caller gets the
    // 307 itself, and the count of 3 shows that /result wasn't asked a second time.
    EXPECT_EQ(temporary.outcome, Outcome::answered);
    EXPECT_EQ(temporary.status, 307);
    EXPECT_EQ(server.requestCount(), 3u);
}

TEST(WebRequest, CutOffAndOversizedBodiesAreNotAnswers)
{
    LoopbackHttpServer server;
    auto cut = text(std::string(20000, 'c'));
    cut.cutOff = true;
    server.on("/cut", cut);
    server.on("/big", text(std::string(4097, 'b')));
    server.on("/fits", text(std::string(4096, 'f')));

    EXPECT_EQ(fetch(get(server.url("/cut"))).outcome, Outcome::cutOff);

    auto capped = get(server.url("/big"));
    // The limit is inclusive: 4096 bytes fit and 4097 are one too many. It is also no multiple of
    // the chunk size, as 4096 = 4 * 1000 + 96, so it falls inside a chunk.
    capped.maxBytes = 4096;
    capped.chunkBytes = 1000;
    const auto big = fetch(capped);
    EXPECT_EQ(big.outcome, Outcome::tooLarge);
    // The part that did arrive is dropped, so a caller can't take it for the whole body.
    EXPECT_EQ(big.bytes.getSize(), 0u);

    capped.address = server.url("/fits");
    const auto fits = fetch(capped);
    EXPECT_EQ(fits.outcome, Outcome::answered);
    EXPECT_EQ(fits.bytes.getSize(), 4096u);
}

TEST(WebRequest, CancelFromAnotherThreadEndsAStalledTransferConcurrent)
{
    LoopbackHttpServer server;
    auto stalled = text(std::string(100000, 's'));
    stalled.stall = true;
    server.on("/stall", stalled);
    auto held = text("late");
    held.hold = true;
    server.on("/hold", held);

    size_t arrived = 0;
    for (const auto* path : { "/stall", "/hold" })
    {
        platform::WebRequest request(get(server.url(path)));
        // The server's count runs on through both rounds, so the canceller waits for 1 request on
        // /stall and for 2 on /hold. It is raised before the thread starts, because the thread
        // reads it by reference.
        ++arrived;
        std::thread canceller([&] {
            server.waitForRequests(arrived, 5000);
            // Gives perform() time to settle into waiting for the reply after the request has
            // arrived.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            request.cancel();
        });
        const auto start = juce::Time::getMillisecondCounter();
        const auto response = request.perform();
        const auto elapsed = juce::Time::getMillisecondCounter() - start;
        // The thread uses the request by reference, so it must finish before the request goes out
        // of scope.
        canceller.join();
        EXPECT_EQ(response.outcome, Outcome::stopped) << path;
        // Half the 5000 ms timeout, so a request that merely timed out would fail here.
        EXPECT_LT(elapsed, 2500u) << path;
    }
    server.release();

    platform::WebRequest early(get(server.url("/hold")));
    // A cancel made before perform() must hold, not be reset when the request starts.
    early.cancel();
    EXPECT_EQ(early.perform().outcome, Outcome::stopped);
}
} // namespace
