#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace t3k::ui
{
// The listener on 127.0.0.1 that takes the one browser redirect of a sign-in: it answers
// "GET /?..." with a short page, hands the query text to the message thread and stops
// listening; anything else gets a 404 and it keeps waiting.
class LoopbackServer : public juce::Thread
{
public:
    LoopbackServer();
    ~LoopbackServer() override;

    // Message thread. Stops first, then listens on a port the system picks.
    bool start();
    // Message thread. Waits for the listener thread to end (a quarter second at most while idle).
    void stop();
    juce::String redirectUri() const;
    int getPort() const noexcept { return port.load(); }

    // Called on the message thread with the raw (still percent-encoded) query, at most once per start.
    std::function<void(const juce::String& query)> onQuery;

    // The page of the redirect reply and the head cap, for the tests.
    static juce::String pageBody();
    static constexpr int maxHeadBytes = 16 * 1024;

private:
    void run() override;
    void serve(juce::StreamingSocket& connection);
    static void reply(juce::StreamingSocket& connection, int status, const char* reason, const juce::String& body);

    std::unique_ptr<juce::StreamingSocket> socket;
    std::atomic<int> port { 0 };
    std::atomic<bool> ended { false }; // set as the listener thread's last act (JUCE's join only polls)

    JUCE_DECLARE_WEAK_REFERENCEABLE(LoopbackServer)
    JUCE_DECLARE_NON_COPYABLE(LoopbackServer)
};
} // namespace t3k::ui
