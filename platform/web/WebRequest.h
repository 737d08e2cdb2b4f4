#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace platform
{
// The program's one blocking HTTP call (JUCE's web input stream over libcurl here). It runs on a
// worker thread; cancel() ends it from any other thread. It connects only to addresses that pass
// isAllowedWebAddress and follows redirects itself, checking every hop, because libcurl would
// follow a "Location" to any scheme or host unchecked.
class WebRequest
{
public:
    struct Options
    {
        juce::String address;       // raw text, sent byte for byte (no re-encoding of the query)
        juce::String origin;        // the configured service a reply's address came from; empty = address
        juce::String method = "GET";
        juce::StringPairArray headers; // keys compared without regard to case, sent in insertion order
        juce::MemoryBlock body;     // sent as POST data when not empty
        int timeoutMs = 15000;
        int redirects = 5;          // hops followed; one more gives refused
        int chunkBytes = 8192;
        juce::int64 maxBytes = 16 * 1024 * 1024;
    };

    enum class Outcome
    {
        answered,     // status and bytes as the server sent them
        refused,      // an address, hop, method or header the rules do not allow; nothing was sent
        noConnection, // nothing answered (closed port, failed lookup, time-out before a status)
        stopped,      // cancel() was called
        cutOff,       // a stream error, or fewer bytes than "Content-Length" promised
        tooLarge      // the body passed maxBytes
    };

    struct Response
    {
        Outcome outcome = Outcome::noConnection;
        int status = 0;
        juce::MemoryBlock bytes;
        juce::StringPairArray headers;
    };

    explicit WebRequest(Options options);

    // Blocks until the transfer ends. Call once.
    Response perform();

    // Any thread, any time (before, during or after perform).
    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    Options options;
    std::atomic<bool> cancelled { false };
    std::mutex streamMutex; // guards liveStream against cancel() from another thread
    juce::WebInputStream* liveStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE(WebRequest)
};
} // namespace platform
