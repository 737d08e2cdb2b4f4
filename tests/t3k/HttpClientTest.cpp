/*
 * Drives t3k::ui::HttpClient against a server running in the same process and checks what its
 * callbacks receive. A test registers a reply on the server, passes send a callback, and then
 * pumps the message loop until that callback has stored something, because answers arrive through
 * the loop and not inside send. Status 0 with an empty body is the form failures take here,
 * whether the port is closed, the body too large or the address refused. Callbacks capture locals
 * of the test by reference, so those locals have to outlive an answer that is still pending.
 */
#include "t3k/http/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace
{
using quorvane_test::LoopbackHttpServer;
using quorvane_test::pumpUntil;

t3k::ui::HttpRequest requestTo(const std::string& address)
{
    // createWithoutParsing keeps the query as part of the address text instead of splitting it
    // into parameters. The 5 s timeout is shorter than the pump limits of the tests, so a request
    // that times out is still answered while the test waits.
    t3k::ui::HttpRequest request;
    request.url = juce::URL::createWithoutParsing(address);
    request.timeoutMs = 5000;
    return request;
}

// Collects what JUCE logs, to prove no thread was ever killed.
class RecordingLogger : public juce::Logger
{
public:
    // JUCE keeps one global logger as a raw pointer and does not own it, so the destructor has to
    // clear it before this object is gone.
    RecordingLogger() { juce::Logger::setCurrentLogger(this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        // Messages can be logged from worker threads while the test thread searches them, so both
        // sides take the lock.
        const std::lock_guard<std::mutex> lock(mutex);
        lines.add(message);
    }
    bool mentions(const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines.joinIntoString("\n").contains(text);
    }

private:
    std::mutex mutex;
    juce::StringArray lines;
};

// Threads of this process by their system name, read from /proc.
int threadsNamed(const std::string& name)
{
    // Each entry under task is one thread, and its comm file holds the name followed by a newline,
    // which getline drops. A thread that ends between the listing and the read just fails the read
    // and is not counted. Linux keeps at most 15 characters of a name, so a longer one would never
    // match.
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

struct Delivery
{
    // Empty until the callback has run, which keeps "no answer yet" apart from an answer with
    // status 0.
    std::optional<t3k::ui::HttpResponse> response;
    bool onMessageThread = false;
};

std::function<void(t3k::ui::HttpResponse)> into(Delivery& delivery)
{
    // Holds only a reference, so the Delivery must stay alive until the answer has come or the
    // client is destroyed.
    return [&delivery](t3k::ui::HttpResponse response) {
        delivery.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivery.response = std::move(response);
    };
}

TEST(HttpClient, DeliversStatusBodyAndElapsedTimeOnTheMessageThread)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply slow;
    slow.status = 201;
    slow.body = "{\"id\":7}";
    slow.delayMs = 150;
    server.on("/slow", slow);

    t3k::ui::HttpClient client;
    Delivery delivery;
    client.send(requestTo(server.url("/slow")), into(delivery));
    EXPECT_FALSE(delivery.response.has_value()); // never inside send
    ASSERT_TRUE(pumpUntil([&] { return delivery.response.has_value(); }, 10000));
    EXPECT_TRUE(delivery.onMessageThread);
    EXPECT_EQ(delivery.response->status, 201);
    EXPECT_EQ(delivery.response->body, "{\"id\":7}");
    // The server delays its reply by 150 ms, so a clock that started late or stopped early would
    // show less.
    EXPECT_GE(delivery.response->elapsedMs, 150);
}

TEST(HttpClient, AClosedPortGivesStatusZeroWithTheElapsedTime)
{
    // The port comes from a server that is destroyed at the end of the block, so the number was
    // valid a moment ago but nothing listens on it now.
    int closedPort = 0;
    {
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    t3k::ui::HttpClient client;
    Delivery delivery;
    client.send(requestTo("http://127.0.0.1:" + std::to_string(closedPort) + "/api/v1/user"), into(delivery));
    ASSERT_TRUE(pumpUntil([&] { return delivery.response.has_value(); }, 10000));
    EXPECT_TRUE(delivery.onMessageThread);
    EXPECT_EQ(delivery.response->status, 0);
    EXPECT_TRUE(delivery.response->body.isEmpty());
    EXPECT_GE(delivery.response->elapsedMs, 0);
    // Staying under the 5000 ms timeout shows that the refusal itself was reported, not the expiry
    // of the timeout.
    EXPECT_LT(delivery.response->elapsedMs, 5000);
}

TEST(HttpClient, ASendFromACallbackIsAnsweredLater)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply first, second;
    first.body = "first";
    second.body = "second";
    server.on("/1", first);
    server.on("/2", second);

    t3k::ui::HttpClient client;
    juce::StringArray bodies;
    bool nestedReturned = false;
    // The nested send must return before its own answer arrives. Right after it bodies still holds
    // just "first", and "second" is added on a later turn of the message loop.
    client.send(requestTo(server.url("/1")), [&](t3k::ui::HttpResponse response) {
        bodies.add(response.body);
        client.send(requestTo(server.url("/2")), [&](t3k::ui::HttpResponse inner) { bodies.add(inner.body); });
        nestedReturned = true;
        EXPECT_EQ(bodies.size(), 1);
    });
    ASSERT_TRUE(pumpUntil([&] { return bodies.size() == 2; }, 10000));
    EXPECT_TRUE(nestedReturned);
    EXPECT_EQ(bodies, juce::StringArray("first", "second"));
}

TEST(HttpClient, AtMostThreeRequestsAreInFlightConcurrent)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply held;
    // Held replies stay open until release, so the number in flight cannot drop while it is being
    // checked. The n parameter varies the address, but all six requests are answered by the entry
    // for /held.
    held.hold = true;
    held.body = "ok";
    server.on("/held", held);

    t3k::ui::HttpClient client;
    int answered = 0;
    for (int i = 0; i < 6; ++i)
        client.send(requestTo(server.url("/held?n=" + std::to_string(i))), [&](t3k::ui::HttpResponse r) {
            answered += r.status == 200 ? 1 : 0;
        });

    ASSERT_TRUE(server.waitForInFlight(3, 10000));
    juce::Thread::sleep(300); // room for a fourth, which must not come
    EXPECT_EQ(server.inFlight(), 3);
    EXPECT_EQ(server.requestCount(), 3u);

    server.release();
    ASSERT_TRUE(pumpUntil([&] { return answered == 6; }, 15000));
    // All six are answered by now, so a peak of 3 means the queued three started only as earlier
    // ones finished.
    EXPECT_EQ(server.maxInFlight(), 3);
}

TEST(HttpClient, DestroyingTheClientCallsNothingAndReturnsPromptlyConcurrent)
{
    RecordingLogger logger;
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply stalled, held;
    stalled.body = std::string(200000, 's');
    stalled.stall = true;
    held.hold = true;
    server.on("/stall", stalled);
    server.on("/hold", held);

    int callbacks = 0;
    // Held by pointer so that destruction can happen, and be timed, in the middle of the test.
    auto client = std::make_unique<t3k::ui::HttpClient>();
    for (const auto* path : { "/stall", "/hold", "/stall", "/hold" }) // three running, one queued
        client->send(requestTo(server.url(path)), [&](t3k::ui::HttpResponse) { ++callbacks; });
    ASSERT_TRUE(server.waitForRequests(3, 10000));
    juce::Thread::sleep(100);

    // Confirms that three workers are really busy. Without this the later wait for zero such
    // threads could pass without proving anything.
    ASSERT_EQ(threadsNamed("t3k http"), 3);

    // The cancelled transfers take up to a second to notice; the caller does not wait for them.
    const auto start = juce::Time::getMillisecondCounter();
    client.reset();
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    EXPECT_LT(elapsed, quorvane_test::sanitizedOr(300u, 1000u));

    pumpUntil([] { return false; }, 300); // anything already posted would run now
    EXPECT_EQ(callbacks, 0);
    // Still 3, so the queued fourth request was dropped and did not start when the others were
    // cancelled.
    EXPECT_EQ(server.requestCount(), 3u);
    // Joined elsewhere, never left behind.
    EXPECT_TRUE(pumpUntil([] { return threadsNamed("t3k http") == 0; }, 5000));
    // JUCE logs this text when a thread ignores its stop request for too long and is killed.
    EXPECT_FALSE(logger.mentions("killing thread by force"));
}

TEST(HttpClient, OversizedCutOffAndRefusedRepliesGiveStatusZero)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply big, limit, cut, toFile;
    // The two sizes sit on either side of the limit: exactly maxBodyBytes is delivered whole, one
    // byte more gives status 0 and no body.
    big.body = std::string((size_t) t3k::ui::HttpClient::maxBodyBytes + 1, 'b');
    limit.body = std::string((size_t) t3k::ui::HttpClient::maxBodyBytes, 'l');
    cut.body = std::string(50000, 'c');
    cut.cutOff = true;
    toFile.redirectTo = "file:///etc/passwd";
    server.on("/big", big);
    server.on("/limit", limit);
    server.on("/cut", cut);
    server.on("/file", toFile);

    struct Case
    {
        std::string address;
        int status;
        size_t bodyBytes;
    };
    // The first four addresses cost one request each and the last two none, which makes the count
    // of 4 at the end. The .invalid domain is reserved and never resolves.
    const Case cases[] = {
        { server.url("/big"), 0, 0 },
        { server.url("/limit"), 200, (size_t) t3k::ui::HttpClient::maxBodyBytes },
        { server.url("/cut"), 0, 0 },
        { server.url("/file"), 0, 0 },
        { "http://x.invalid/", 0, 0 },
        { "https://u@127.0.0.1:" + std::to_string(server.port()) + "/limit", 0, 0 },
    };

    t3k::ui::HttpClient client;
    for (const auto& c : cases)
    {
        Delivery delivery;
        client.send(requestTo(c.address), into(delivery));
        ASSERT_TRUE(pumpUntil([&] { return delivery.response.has_value(); }, 20000)) << c.address;
        EXPECT_EQ(delivery.response->status, c.status) << c.address;
        EXPECT_EQ((size_t) delivery.response->body.getNumBytesAsUTF8(), c.bodyBytes) << c.address;
    }
    EXPECT_EQ(server.requestCount(), 4u); // the refused addresses never reached it
}

TEST(HttpClient, ABodyInUtf16WithItsSignatureIsDecoded)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Reply utf16;
    // The length is given because the zero bytes would end a plain C string. FF FE marks
    // little-endian UTF-16, and seven two-byte units follow, 2 + 14 = 16 bytes. The unit E9 00 is
    // U+00E9, which is C3 A9 in the UTF-8 text expected below.
    utf16.body = std::string("\xFF\xFE" "{\0\"\0a\0\"\0:\0\xE9\0}\0", 16);
    server.on("/utf16", utf16);

    t3k::ui::HttpClient client;
    Delivery delivery;
    client.send(requestTo(server.url("/utf16")), into(delivery));
    ASSERT_TRUE(pumpUntil([&] { return delivery.response.has_value(); }, 10000));
    EXPECT_EQ(delivery.response->body, juce::String::fromUTF8("{\"a\":\xC3\xA9}"));
}
} // namespace
