#pragma once

#include "t3k/http/HttpTransport.h"
#include "tovrel/WorkerPool.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace t3k::ui
{
// The real transport: each request runs on one of three named worker threads ("t3k http") and
// its response is delivered on the message thread while the client exists. Destruction calls no
// further callback and cancels the transfers under way; threads still finishing one are joined
// on a job thread, so the caller never waits on the network.
class HttpClient : public HttpTransport
{
public:
    static constexpr int threads = 3;
    static constexpr juce::int64 maxBodyBytes = 16 * 1024 * 1024;
    static constexpr int redirects = 5;

    HttpClient();
    ~HttpClient() override;

    // Message thread; returns at once.
    void send(HttpRequest request, std::function<void(HttpResponse)> callback) override;

private:
    class Job;

    std::unique_ptr<tovrel::WorkerPool> pool;
    JUCE_DECLARE_WEAK_REFERENCEABLE(HttpClient)
    JUCE_DECLARE_NON_COPYABLE(HttpClient)
};
} // namespace t3k::ui
