#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane_test
{
// Our own small HTTP/1.1 server for the network tests: 127.0.0.1 only, on as many ports as the
// test asks (each a separate origin). Replies are scripted per path, or per path and query (which
// wins over the path alone); unscripted paths get 404.
// Raw requests are kept in memory (never printed). Every thread is joined by the destructor.
class LoopbackHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers; // after Content-Length and Connection
        std::string body;
        int delayMs = 0;        // wait before answering
        bool hold = false;      // answer only after release()
        bool stall = false;     // send the head and half the body, then nothing until the client leaves
        bool cutOff = false;    // promise the whole body, send half of it, close
        bool close = false;     // close without answering
        std::string redirectTo; // "Location" (status 302 unless status is already a 3xx)
    };

    explicit LoopbackHttpServer(int ports = 1);
    ~LoopbackHttpServer();

    int port(int index = 0) const { return listeners.at((size_t) index).port; }
    std::string origin(int index = 0) const;                      // "http://127.0.0.1:<port>"
    std::string url(const std::string& target, int index = 0) const; // origin + target

    // portIndex -1: the same reply on every port.
    void on(const std::string& path, Reply reply, int portIndex = -1);
    void release(); // lets every held reply go, now and from now on

    std::vector<std::string> requests() const; // head and body of each request, in arrival order
    std::string lastRequest() const;
    size_t requestCount() const;
    bool waitForRequests(size_t count, int timeoutMs) const;

    int inFlight() const { return connectionsInFlight.load(); }
    int maxInFlight() const { return mostInFlight.load(); }
    bool waitForInFlight(int count, int timeoutMs) const;

private:
    struct Listener
    {
        int fd = -1;
        int port = 0;
        std::thread acceptor;
    };

    void acceptLoop(size_t index);
    void handle(int fd, size_t portIndex);
    Reply replyFor(const std::string& target, size_t portIndex) const;
    bool waitReadable(int fd, int timeoutMs) const;
    void waitUntilPeerLeaves(int fd) const;

    std::vector<Listener> listeners;
    std::atomic<bool> stopping { false };
    std::atomic<int> connectionsInFlight { 0 }, mostInFlight { 0 };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::pair<int, std::string>, Reply> script;
    std::vector<std::string> log;
    std::vector<std::thread> handlers;
    bool released = false;
};
} // namespace quorvane_test
