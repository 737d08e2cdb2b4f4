#include "t3k/http/LoopbackServer.h"

#include "platform/text/Utf8Text.h"

#include <sys/socket.h>

namespace t3k::ui
{
LoopbackServer::LoopbackServer() : juce::Thread("oauth-loopback") {}

LoopbackServer::~LoopbackServer()
{
    masterReference.clear();
    stop();
}

bool LoopbackServer::start()
{
    stop();
    // Made here, on the message thread, so the listener thread only ever copies it.
    (void) masterReference.getSharedPointer(this);

    auto listener = std::make_unique<juce::StreamingSocket>();
    if (! listener->createListener(0, "127.0.0.1"))
        return false;
    // JUCE keeps the 0 it was given as its port number; the system's choice is the bound one.
    const int bound = listener->getBoundPort();
    if (bound <= 0)
        return false;

    socket = std::move(listener);
    port = bound;
    ended = false;
    if (startThread())
        return true;

    socket.reset();
    port = 0;
    return false;
}

void LoopbackServer::stop()
{
    // The thread wakes at least every 250 ms to look at its exit flag, so it is joined before
    // the socket is closed: no close races a wait on the same socket, and nothing is killed.
    signalThreadShouldExit();
    stopThread(-1);
    (void) ended.load(std::memory_order_acquire); // orders the thread's last touch of the socket
    if (socket != nullptr)
        socket->close();
    socket.reset();
    port = 0;
}

juce::String LoopbackServer::redirectUri() const
{
    return "http://localhost:" + juce::String(port.load()) + "/";
}

void LoopbackServer::run()
{
    struct MarkEnded
    {
        std::atomic<bool>& flag;
        ~MarkEnded() { flag.store(true, std::memory_order_release); }
    } markEnded { ended };

    while (! threadShouldExit())
    {
        if (socket == nullptr)
            return;
        if (socket->waitUntilReady(true, 250) != 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection(socket->waitForNextConnection());
        if (connection != nullptr)
        {
            serve(*connection);
            connection->close();
        }
    }
}

void LoopbackServer::serve(juce::StreamingSocket& connection)
{
    juce::MemoryBlock head;
    const auto start = juce::Time::getMillisecondCounter();
    char buffer[1024];
    // A browser that never finishes its head is answered after 3 s from what arrived; a huge
    // one is answered from its first 16 KiB.
    while (juce::Time::getMillisecondCounter() - start < 3000 && ! threadShouldExit()
           && head.getSize() < (size_t) maxHeadBytes)
    {
        const int ready = connection.waitUntilReady(true, 100);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        const int n = connection.read(buffer, (int) juce::jmin(sizeof(buffer), (size_t) maxHeadBytes - head.getSize()), false);
        if (n <= 0)
            break;
        head.append(buffer, (size_t) n);
        if (head.toString().contains("\r\n\r\n"))
            break;
    }

    // A browser's request line is ASCII (the query is percent-encoded); bytes that are not even
    // UTF-8 are not a redirect, and JUCE's string copies overrun on them.
    const bool readable = platform::isWellFormedUtf8((const char*) head.getData(), head.getSize());
    const auto request = head.isEmpty() || ! readable ? juce::String()
                                                      : juce::String::fromUTF8((const char*) head.getData(), (int) head.getSize());
    const auto line = request.upToFirstOccurrenceOf("\r\n", false, false);
    const auto afterMethod = line.containsChar(' ') ? line.fromFirstOccurrenceOf(" ", false, false) : juce::String();
    const auto target = afterMethod.upToFirstOccurrenceOf(" ", false, false);
    const auto path = target.upToFirstOccurrenceOf("?", false, false);

    if (! line.startsWith("GET ") || path != "/")
    {
        reply(connection, 404, "Not Found", {});
        return;
    }

    reply(connection, 200, "OK", pageBody());

    const auto query = target.fromFirstOccurrenceOf("?", false, false);
    juce::MessageManager::callAsync([weak = juce::WeakReference<LoopbackServer>(this), query] {
        if (auto* server = weak.get(); server != nullptr && server->onQuery)
            server->onQuery(query);
    });
    signalThreadShouldExit();
}

void LoopbackServer::reply(juce::StreamingSocket& connection, int status, const char* reason, const juce::String& body)
{
    if (! connection.isConnected())
        return;
    juce::String text;
    text << "HTTP/1.1 " << status << " " << reason << "\r\n"
         << "Content-Type: text/html; charset=utf-8\r\n"
         << "Content-Length: " << (int) body.getNumBytesAsUTF8() << "\r\n"
         << "Connection: close\r\n\r\n"
         << body;
    // MSG_NOSIGNAL: a browser that has already closed must not raise SIGPIPE, which would end
    // the host. One write; a short one is not retried (the page is small).
    ::send(connection.getRawSocketHandle(), text.toRawUTF8(), text.getNumBytesAsUTF8(), MSG_NOSIGNAL);
}

juce::String LoopbackServer::pageBody()
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>TONE3000</title><style>"
           "body{margin:0;background:#000;color:#fff;font:16px Arial,sans-serif;display:flex;"
           "align-items:center;justify-content:center;height:100vh;text-align:center}"
           "</style></head><body><div><p>You can return to the TONE3000 plugin.</p>"
           "<p style=\"color:#a1a1aa;font-size:14px\">This window can be closed.</p></div>"
           "<script>window.close()</script></body></html>";
}
} // namespace t3k::ui
