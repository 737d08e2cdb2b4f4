/*
 * Runs each request as a pool job that blocks on a transfer, then posts the answer to the message
 * thread. send wraps the request and callback in a Job, and runJob fills the transfer's options,
 * performs it and builds the HttpResponse. The weak reference taken in send decides at delivery
 * whether the callback still runs.
 */
#include "t3k/http/HttpClient.h"

#include "platform/web/WebRequest.h"
#include "tovrel/Jobs.h"

namespace t3k::ui
{
class HttpClient::Job
{
public:
    Job(juce::WeakReference<HttpClient> owner, HttpRequest httpRequest, std::function<void(HttpResponse)> onResponse)
        : client(std::move(owner)), request(std::move(httpRequest)), callback(std::move(onResponse))
    {
    }

    // On a pool thread.
    void runJob()
    {
        const auto start = juce::Time::getMillisecondCounter();

        platform::WebRequest::Options options;
        options.address = request.url.toString(true);
        options.origin = request.origin;
        options.method = request.method;
        options.headers = request.headers;
        if (request.body.isNotEmpty())
            options.body = juce::MemoryBlock(request.body.toRawUTF8(), request.body.getNumBytesAsUTF8());
        // Has to follow the assignment of the headers above, which would otherwise overwrite it.
        if (request.contentType.isNotEmpty())
            options.headers.set("Content-Type", request.contentType);
        options.timeoutMs = request.timeoutMs;
        options.redirects = HttpClient::redirects;
        options.maxBytes = HttpClient::maxBodyBytes;
        options.chunkBytes = 64 * 1024;

        platform::WebRequest transfer(std::move(options));
        // The handler refers to a local, so it is emptied again once perform returns and before
        // transfer is destroyed.
        tovrel::WorkerPool::setStopHandler([&transfer] { transfer.cancel(); });
        const auto result = transfer.perform();
        tovrel::WorkerPool::setStopHandler({});

        // A stopped job ends without calling back, not even with a failure response.
        if (tovrel::WorkerPool::shouldStop() || result.outcome == platform::WebRequest::Outcome::stopped)
            return;

        HttpResponse response;
        // Any other outcome keeps the default status 0 and empty body.
        if (result.outcome == platform::WebRequest::Outcome::answered)
        {
            response.status = result.status;
            // Decodes UTF-16 that starts with its byte-order mark as well as UTF-8.
            response.body = juce::String::createStringFromData(result.bytes.getData(), (int) result.bytes.getSize());
        }
        // The unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 is 16
        // ms.
        response.elapsedMs = (int) (juce::Time::getMillisecondCounter() - start);

        // The client is tested inside the posted call, not on the worker, because it may be
        // destroyed while the call is queued. Moving the callback out means a job can run only
        // once.
        juce::MessageManager::callAsync([target = client, reply = std::move(callback), response]() mutable {
            if (target.get() != nullptr && reply)
                reply(std::move(response));
        });
    }

private:
    juce::WeakReference<HttpClient> client;
    HttpRequest request;
    std::function<void(HttpResponse)> callback;
};

HttpClient::HttpClient() : pool(std::make_unique<tovrel::WorkerPool>("t3k http", threads)) {}

HttpClient::~HttpClient()
{
    // First, so that no response already posted reaches a callback.
    masterReference.clear();
    // With no job left, the pool is destroyed here along with the member; otherwise its ownership
    // moves to destroyLater.
    pool->removeAllJobs(true);
    if (pool->pendingJobs() == 0)
        return; // idle threads join at once
    // A cancelled transfer can take about a second to notice.
    tovrel::Jobs::destroyLater(std::move(pool));
}

void HttpClient::send(HttpRequest request, std::function<void(HttpResponse)> callback)
{
    auto job = std::make_shared<Job>(juce::WeakReference<HttpClient>(this), std::move(request), std::move(callback));
    pool->add([job] { job->runJob(); });
}
} // namespace t3k::ui
