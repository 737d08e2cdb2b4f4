/*
 * Serves scripted HTTP replies to clients on the loopback interface. One accept thread per port
 * hands each connection to a handler thread, which reads one request, logs it, looks up its reply
 * and closes the socket. The test's thread shares the script, the log and the release flag with
 * the handlers under one mutex, and the condition variable signals both a new log entry and a
 * release. Replies should be scripted before the client asks, because the lookup follows as soon
 * as the request is logged.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace quorvane_test
{
namespace
{
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char) std::tolower(c); });
    return text;
}

const char* reasonFor(int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// MSG_NOSIGNAL: a client that has gone must not raise SIGPIPE in the test process.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= (size_t) sent;
    }
    return true;
}

size_t contentLengthOf(const std::string& head)
{
    const auto lowered = lower(head);
    // The leading line break ties the match to the start of a header line, so X-Content-Length is
    // not taken for it. The searched text is 17 characters long and lowering keeps offsets, so at
    // + 17 is also where the value starts in head. A value without digits gives 0.
    const auto at = lowered.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return (size_t) std::strtoull(head.c_str() + at + 17, nullptr, 10);
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(int ports)
{
    listeners.resize((size_t) std::max(1, ports));
    for (auto& listener : listeners)
    {
        listener.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, and getsockname below reads back which one it
        // was.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (listener.fd < 0 || ::bind(listener.fd, (sockaddr*) &address, sizeof(address)) != 0
            || ::listen(listener.fd, 64) != 0 || ::getsockname(listener.fd, (sockaddr*) &address, &length) != 0)
            throw std::runtime_error("test server cannot listen on 127.0.0.1");
        listener.port = ntohs(address.sin_port);
    }
    // Threads start after the last socket is listening, so the throw above cannot happen while an
    // accept thread is running.
    for (size_t i = 0; i < listeners.size(); ++i)
        listeners[i].acceptor = std::thread([this, i] { acceptLoop(i); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    // The accept threads go first: once they are joined, nothing can add to handlers.
    for (auto& listener : listeners)
        listener.acceptor.join();

    // The list is moved out under the lock and joined outside it, because a handler still needs
    // the mutex to log its request or look up a reply.
    std::vector<std::thread> running;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        running.swap(handlers);
    }
    for (auto& handler : running)
        handler.join();
    for (auto& listener : listeners)
        ::close(listener.fd);
}

std::string LoopbackHttpServer::origin(int index) const
{
    return "http://127.0.0.1:" + std::to_string(port(index));
}

std::string LoopbackHttpServer::url(const std::string& target, int index) const
{
    return origin(index) + target;
}

void LoopbackHttpServer::on(const std::string& path, Reply reply, int portIndex)
{
    const std::lock_guard<std::mutex> lock(mutex);
    script[{ portIndex, path }] = std::move(reply);
}

void LoopbackHttpServer::release()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return log;
}

std::string LoopbackHttpServer::lastRequest() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return log.empty() ? std::string() : log.back();
}

size_t LoopbackHttpServer::requestCount() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return log.size();
}

bool LoopbackHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return log.size() >= count; });
}

bool LoopbackHttpServer::waitForInFlight(int count, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Waits for exactly this count, not for at least this many. The counter changes without a
    // notification, so it is polled.
    while (connectionsInFlight.load() != count)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool LoopbackHttpServer::waitReadable(int fd, int timeoutMs) const
{
    pollfd entry { fd, POLLIN, 0 };
    // A hang-up or socket error also makes poll return a positive number, so the caller's next
    // accept or recv meets it.
    return ::poll(&entry, 1, timeoutMs) > 0;
}

void LoopbackHttpServer::acceptLoop(size_t index)
{
    while (! stopping)
    {
        if (! waitReadable(listeners[index].fd, 20))
            continue;
        const int fd = ::accept(listeners[index].fd, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Counted before the handler thread exists, so the matching decrement at the end of
        // handle() cannot come first.
        const int now = ++connectionsInFlight;
        int most = mostInFlight.load();
        while (now > most && ! mostInFlight.compare_exchange_weak(most, now))
        {
        }
        const std::lock_guard<std::mutex> lock(mutex);
        handlers.emplace_back([this, fd, index] { handle(fd, index); });
    }
}

void LoopbackHttpServer::waitUntilPeerLeaves(int fd) const
{
    char scratch[4096];
    while (! stopping)
    {
        if (! waitReadable(fd, 20))
            continue;
        if (::recv(fd, scratch, sizeof(scratch), 0) <= 0)
            return;
    }
}

LoopbackHttpServer::Reply LoopbackHttpServer::replyFor(const std::string& target, size_t portIndex) const
{
    const auto path = target.substr(0, target.find('?'));
    const std::lock_guard<std::mutex> lock(mutex);
    // Tried from the most specific to the least. For /a?x=1 on port index 1 the order is (1,
    // /a?x=1), (-1, /a?x=1), (1, /a), (-1, /a). The reply is copied while the lock is held, so
    // handle() can change its copy.
    for (const auto& key : { std::make_pair((int) portIndex, target), std::make_pair(-1, target),
                             std::make_pair((int) portIndex, path), std::make_pair(-1, path) })
        if (const auto found = script.find(key); found != script.end())
            return found->second;
    Reply missing;
    missing.status = 404;
    return missing;
}

void LoopbackHttpServer::handle(int fd, size_t portIndex)
{
    std::string request;
    char buffer[16384];
    size_t headEnd = std::string::npos;
    bool continued = false;
    size_t wanted = 0;
    while (! stopping && request.size() < (64u << 20))
    {
        // headEnd is where the blank-line mark begins, and the mark takes 4 bytes. With headEnd
        // 100 and Content-Length 5 the request is complete at 109 bytes.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + wanted)
            break;
        if (! waitReadable(fd, 20))
            continue;
        const auto n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, (size_t) n);
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos)
        {
            const auto head = request.substr(0, headEnd + 2);
            wanted = contentLengthOf(head);
            // A client that sent this header may hold its body back until the interim answer
            // arrives, so without it the loop could wait for bytes that do not come.
            if (! continued && lower(head).find("\r\nexpect: 100-continue") != std::string::npos)
            {
                continued = true;
                static const char goOn[] = "HTTP/1.1 100 Continue\r\n\r\n";
                sendAll(fd, goOn, sizeof(goOn) - 1);
            }
        }
    }

    if (headEnd != std::string::npos)
    {
        const auto line = request.substr(0, request.find("\r\n"));
        const auto firstSpace = line.find(' ');
        // For GET /a?x=1 HTTP/1.1 the spaces are at 3 and 10, so 6 characters from position 4 are
        // taken: /a?x=1.
        const auto target = firstSpace == std::string::npos ? std::string() : line.substr(firstSpace + 1, line.find(' ', firstSpace + 1) - firstSpace - 1);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Logged before the delay or hold, so waitForRequests() can see a request whose answer
            // is still pending.
            log.push_back(request);
        }
        changed.notify_all();

        auto reply = replyFor(target, portIndex);
        for (int waited = 0; waited < reply.delayMs && ! stopping; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (reply.hold)
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return released || stopping.load(); });
        }

        if (! reply.close && ! stopping)
        {
            if (! reply.redirectTo.empty())
            {
                if (reply.status < 300 || reply.status > 399)
                    reply.status = 302;
                reply.headers.emplace_back("Location", reply.redirectTo);
            }
            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) + "\r\n";
            // The declared length is that of the whole body even when half is sent: for 11 bytes,
            // 5 go out and the client is left expecting 6 more.
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
            for (const auto& [key, value] : reply.headers)
                head += key + ": " + value + "\r\n";
            head += "\r\n";

            const bool partial = reply.stall || reply.cutOff;
            const auto bodyBytes = partial ? reply.body.size() / 2 : reply.body.size();
            if (sendAll(fd, head.data(), head.size()) && sendAll(fd, reply.body.data(), bodyBytes) && reply.stall)
                waitUntilPeerLeaves(fd);
            ::shutdown(fd, SHUT_WR);
        }
    }

    ::close(fd);
    // Lowered after close, so waitForInFlight(0) returns once the handlers' sockets are closed.
    --connectionsInFlight;
}
} // namespace quorvane_test
