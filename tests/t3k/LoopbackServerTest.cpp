/*
 * Tests LoopbackServer, which waits on a local port for a browser redirect, answers it with a page
 * and hands the query to onQuery. RawClient plays the browser on a plain socket, and the Listener
 * fixture starts a server and collects the delivered queries. The answer goes out from the
 * server's side while the query arrives through the message loop, so tests read the reply first
 * and pump afterwards. A GET of the root path ends the serving; other requests get a 404 and the
 * wait goes on.
 */
#include "t3k/http/LoopbackServer.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>

namespace
{
using quorvane_test::pumpUntil;

// A browser stand-in on a raw socket: sends its pieces, then reads until the listener closes.
class RawClient
{
public:
    explicit RawClient(int port, const char* host = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons((uint16_t) port);
        inet_pton(AF_INET, host, &address.sin_addr);
        // A failed connect is only recorded, because some tests expect the refusal.
        connected = ::connect(fd, (sockaddr*) &address, sizeof(address)) == 0;
    }
    ~RawClient() { ::close(fd); }

    bool send(const std::string& bytes) const
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process. A partial write counts as failure too.
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size();
    }

    // Everything the listener sends before it closes, or before timeoutMs of silence.
    std::string reply(int timeoutMs = 5000) const
    {
        std::string received;
        char buffer[4096];
        for (;;)
        {
            pollfd entry { fd, POLLIN, 0 };
            // The timeout starts anew for each poll, so it limits the silence between pieces and
            // not the whole reply.
            if (::poll(&entry, 1, timeoutMs) <= 0)
                return received;
            const auto n = ::recv(fd, buffer, sizeof(buffer), 0);
            // 0 is an orderly close and a negative value an error such as a reset. Either way the
            // bytes received so far are the result.
            if (n <= 0)
                return received;
            received.append(buffer, (size_t) n);
        }
    }

    bool connected = false;

private:
    int fd = -1;
};

class Listener : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before start, since a request may arrive as soon as the port is open.
        server.onQuery = [this](const juce::String& query) { queries.add(query); };
        ASSERT_TRUE(server.start());
        ASSERT_GT(server.getPort(), 0);
    }

    std::string ask(const std::string& head) const
    {
        // reply reads until the server closes, so the string holds the complete response, and the
        // comparisons also catch extra bytes.
        RawClient client(server.getPort());
        EXPECT_TRUE(client.connected);
        client.send(head);
        return client.reply();
    }

    t3k::ui::LoopbackServer server;
    juce::StringArray queries;
};

std::string expectedPage()
{
    // Content-Length counts the UTF-8 bytes of the page, so it is taken from the std::string and
    // not from a character count.
    const auto body = t3k::ui::LoopbackServer::pageBody().toStdString();
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
           + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n";

TEST_F(Listener, TheRedirectGetsThePageAndItsQueryIsDeliveredOnceConcurrent)
{
    // The page size is pinned, so a change to the page needs this number changed with it.
    EXPECT_EQ(t3k::ui::LoopbackServer::pageBody().getNumBytesAsUTF8(), 425u);
    EXPECT_EQ(server.redirectUri(), "http://localhost:" + juce::String(server.getPort()) + "/");

    EXPECT_EQ(ask("GET /?code=abc&state=xyz HTTP/1.1\r\nHost: localhost\r\n\r\n"), expectedPage());
    ASSERT_TRUE(pumpUntil([&] { return queries.size() == 1; }, 5000));
    EXPECT_EQ(queries[0], "code=abc&state=xyz");

    // The listener has stopped serving: a second browser request gets no answer.
    RawClient late(server.getPort());
    // Whether the connect still succeeds is left open; what matters is that no answer comes.
    if (late.connected)
    {
        late.send("GET /?code=again HTTP/1.1\r\n\r\n");
        EXPECT_EQ(late.reply(500), "");
    }
    // Gives a wrongly posted second delivery the chance to run before the count is checked.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(queries.size(), 1);
}

TEST_F(Listener, ABareRootDeliversAnEmptyQuery)
{
    EXPECT_EQ(ask("GET / HTTP/1.1\r\n\r\n"), expectedPage());
    ASSERT_TRUE(pumpUntil([&] { return queries.size() == 1; }, 5000));
    // JUCE returns an empty string for an index out of range, so this line proves something only
    // because the size was checked first.
    EXPECT_EQ(queries[0], "");
}

TEST_F(Listener, OtherRequestsGet404AndTheListenerKeepsWaiting)
{
    // Wrong path, wrong method, a method in lower case and a line that is no request must all be
    // turned away without ending the wait. The literal is split after \x80 because the following b
    // is a hex digit and would be taken into the escape.
    for (const auto* head : { "GET /callback?code=abc HTTP/1.1\r\n\r\n", "POST / HTTP/1.1\r\n\r\n",
                              "get / HTTP/1.1\r\n\r\n", "GET /favicon.ico HTTP/1.1\r\n\r\n", "GARBAGE\r\n\r\n",
                              // Found by the reader fuzzer: bytes that are not UTF-8 overran JUCE's
                              // copies of the request line.
                              "GET /?code=a\xc0\x80" "b&state=x HTTP/1.1\r\n\r\n", "GET /?\x80 HTTP/1.1\r\n\r\n" })
        EXPECT_EQ(ask(head), notFound) << head;
    pumpUntil([] { return false; }, 100);
    EXPECT_TRUE(queries.isEmpty());

    EXPECT_EQ(ask("GET /?code=still HTTP/1.1\r\n\r\n"), expectedPage());
    ASSERT_TRUE(pumpUntil([&] { return queries.size() == 1; }, 5000));
    EXPECT_EQ(queries[0], "code=still");
}

TEST_F(Listener, AHeadInSeveralWritesIsJoined)
{
    RawClient client(server.getPort());
    ASSERT_TRUE(client.connected);
    // The cuts fall inside the query and inside a header. The pauses make it likely that the
    // pieces arrive in separate reads, and "sp" and "lit" must come out as "split".
    for (const auto* piece : { "GET /?code=sp", "lit&state=s HTTP/1.1\r\nHost: local", "host\r\n\r\n" })
    {
        client.send(piece);
        juce::Thread::sleep(150);
    }
    EXPECT_EQ(client.reply(), expectedPage());
    ASSERT_TRUE(pumpUntil([&] { return queries.size() == 1; }, 5000));
    EXPECT_EQ(queries[0], "code=split&state=s");
}

TEST_F(Listener, AnEarlyCloseAndAHugeHeadLeaveItRunning)
{
    {
        // Only the first 16 KiB are kept; the rest is never read, so the sender is reset.
        RawClient huge(server.getPort());
        ASSERT_TRUE(huge.connected);
        const std::string head = "GET /nothing HTTP/1.1\r\nX-Fill: " + std::string(1 << 20, 'a');
        // Sending 1 MiB can block once the socket buffers are full, so it runs on its own thread
        // while this one reads. The result of send is ignored because a reset may cut it short.
        std::thread sender([&] { huge.send(head); });
        huge.reply();
        sender.join();
    }
    {
        // Gone before the head ended: the 404 goes into a closed socket, which must not raise SIGPIPE.
        RawClient gone(server.getPort());
        gone.send("GET /favicon.ico HT");
    }
    // Leaves the listener time to notice the closed connection and attempt its answer before the
    // next request.
    juce::Thread::sleep(200);

    EXPECT_EQ(ask("GET /?code=ok HTTP/1.1\r\n\r\n"), expectedPage());
    ASSERT_TRUE(pumpUntil([&] { return queries.size() == 1; }, 5000));
    EXPECT_EQ(queries[0], "code=ok");
}

TEST_F(Listener, ItListensOnTheLoopbackAddressOnly)
{
    // Any other local address of this machine must not reach it.
    for (const auto& address : juce::IPAddress::getAllAddresses(false))
    {
        // The whole 127 range belongs to loopback. On a machine without another address the loop
        // checks nothing, and only the connect at the end counts.
        if (address.isNull() || address.toString().startsWith("127."))
            continue;
        RawClient outside(server.getPort(), address.toString().toRawUTF8());
        EXPECT_FALSE(outside.connected) << address.toString();
    }
    RawClient inside(server.getPort());
    EXPECT_TRUE(inside.connected);
}

TEST_F(Listener, StopIsPromptAndEndsListeningConcurrent)
{
    // Kept because getPort gives 0 after stop, and the old port is still needed for the refused
    // connect.
    const int port = server.getPort();
    const auto start = juce::Time::getMillisecondCounter();
    server.stop();
    EXPECT_LE(juce::Time::getMillisecondCounter() - start, 500u);
    EXPECT_EQ(server.getPort(), 0);
    EXPECT_FALSE(server.isThreadRunning());
    EXPECT_FALSE(RawClient(port).connected);

    // A slow browser in the middle of its head does not hold stop up either.
    ASSERT_TRUE(server.start());
    RawClient slow(server.getPort());
    // The unfinished head leaves the listener waiting for more bytes, which is the state stop has
    // to break into.
    slow.send("GET /?code=");
    juce::Thread::sleep(100);
    const auto again = juce::Time::getMillisecondCounter();
    server.stop();
    EXPECT_LE(juce::Time::getMillisecondCounter() - again, 500u);
}

TEST(LoopbackServer, AQueryArrivingAfterTheListenerIsGoneIsDropped)
{
    bool delivered = false;
    int port = 0;
    {
        // A reply shows that the request was handled, yet nothing has pumped the message loop, so
        // onQuery cannot have run. The server is then destroyed, and its delivery must find it
        // gone instead of calling into it. The flag lives outside the block so that it can still
        // be read afterwards.
        t3k::ui::LoopbackServer server;
        server.onQuery = [&](const juce::String&) { delivered = true; };
        ASSERT_TRUE(server.start());
        port = server.getPort();
        RawClient client(port);
        client.send("GET /?code=late HTTP/1.1\r\n\r\n");
        EXPECT_FALSE(client.reply().empty());
    } // destroyed before the message loop ran the delivery
    pumpUntil([] { return false; }, 200);
    EXPECT_FALSE(delivered);
}
} // namespace
