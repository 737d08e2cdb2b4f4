/*
 * Carries out one HTTP request as a loop of hops, each with a fresh stream that does not follow
 * redirects. perform checks the address, method and headers before anything is sent, then
 * connects, and either moves on to a checked redirect target or reads the body up to the size
 * limit. The stream in use is published under a mutex for cancel, which may come from another
 * thread; the cancelled flag is never cleared, so a cancelled object stays cancelled.
 */
#include "platform/web/WebRequest.h"

#include "platform/web/WebAddress.h"

namespace platform
{
namespace
{
// RFC 9110 token: what a method or a header name may hold, so no outside text can add a
// header line or change the request line.
bool isToken(const juce::String& text)
{
    return text.isNotEmpty()
        && text.containsOnly("!#$%&'*+-.^_`|~0123456789"
                             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

bool isHeaderValue(const juce::String& text)
{
    // CR and LF fall below 0x20, so a value cannot start another header line; tab is let through.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if ((*p < 0x20 && *p != '\t') || *p == 0x7f)
            return false;
    return true;
}

bool hasAllowedHeaders(const juce::StringPairArray& headers)
{
    for (int i = 0; i < headers.size(); ++i)
        if (! isToken(headers.getAllKeys()[i]) || ! isHeaderValue(headers.getAllValues()[i]))
            return false;
    return true;
}

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

WebRequest::Response outcome(WebRequest::Outcome result, int status = 0)
{
    WebRequest::Response response;
    response.outcome = result;
    response.status = status;
    return response;
}
} // namespace

WebRequest::WebRequest(Options requestOptions) : options(std::move(requestOptions)) {}

void WebRequest::cancel()
{
    // The flag is set before the lock is taken. perform tests it under the same lock before
    // publishing its stream, so a cancel either finds the stream here or is seen there.
    cancelled = true;
    const std::lock_guard<std::mutex> lock(streamMutex);
    if (liveStream != nullptr)
        liveStream->cancel();
}

WebRequest::Response WebRequest::perform()
{
    auto address = options.address;
    const auto origin = options.origin.isEmpty() ? address : options.origin;
    const auto first = WebAddress::parse(address);
    if (! first || ! isAllowedWebAddress(address, origin) || ! isToken(options.method)
        || ! hasAllowedHeaders(options.headers))
        return outcome(Outcome::refused);

    auto method = options.method;
    auto body = options.body;
    auto headers = options.headers;

    for (int hop = 0;; ++hop)
    {
        const auto here = WebAddress::parse(address);

        juce::String headerText;
        for (int i = 0; i < headers.size(); ++i)
        {
            const auto& key = headers.getAllKeys()[i];
            // A bearer token goes only where the caller sent it, never to another host or port.
            if (key.equalsIgnoreCase("Authorization") && ! here->sameOrigin(*first))
                continue;
            headerText << key << ": " << headers.getAllValues()[i] << "\r\n";
        }
        // An empty "Content-Type:" line keeps JUCE and libcurl from inventing a form type.
        if (! body.isEmpty() && ! headers.containsKey("Content-Type"))
            headerText << "Content-Type:\r\n";

        // Leaves the query as written; the parsing constructor would split it into parameters and
        // encode it again.
        auto url = juce::URL::createWithoutParsing(address);
        if (! body.isEmpty())
            url = url.withPOSTData(body);

        auto stream = std::make_unique<juce::WebInputStream>(url, false);
        stream->withExtraHeaders(headerText)
            .withCustomRequestCommand(method)
            .withConnectionTimeout(options.timeoutMs)
            .withNumRedirectsToFollow(0);

        {
            const std::lock_guard<std::mutex> lock(streamMutex);
            if (cancelled)
                return outcome(Outcome::stopped);
            liveStream = stream.get();
        }
        // Declared after the stream and so destroyed before it, on every return and on continue:
        // cancel never finds a pointer to a deleted stream.
        struct Unpublish
        {
            WebRequest& request;
            ~Unpublish()
            {
                const std::lock_guard<std::mutex> lock(request.streamMutex);
                request.liveStream = nullptr;
            }
        } unpublish { *this };

        const bool connected = stream->connect(nullptr);
        const int status = stream->getStatusCode();
        // Tested before the connection result, since a cancelled connect also looks like a failed
        // one.
        if (cancelled)
            return outcome(Outcome::stopped);
        if (! connected || status <= 0)
            return outcome(Outcome::noConnection);

        Response response;
        response.status = status;
        response.headers = stream->getResponseHeaders();

        const auto location = response.headers["Location"];
        const bool keepsMethod = status == 307 || status == 308;
        // A 307/308 of a request with a body is handed back: replaying the body elsewhere is
        // the caller's decision.
        if (isFollowedRedirect(status) && location.isNotEmpty() && ! (keepsMethod && ! body.isEmpty()))
        {
            const auto next = here->resolve(location);
            // hop counts from 0: with redirects at 5, hops 0 to 4 may be followed and a sixth
            // redirect is refused.
            if (hop >= options.redirects || ! isAllowedWebAddress(next, origin))
                return outcome(Outcome::refused, status);
            if (! keepsMethod)
            {
                method = "GET";
                body.reset();
                headers.remove("Content-Type");
            }
            address = next;
            continue;
        }

        // Negative when the length is unknown; then only the running count below enforces
        // maxBytes. A negative maxBytes means no limit.
        const auto promised = stream->getTotalLength();
        if (options.maxBytes >= 0 && promised > options.maxBytes)
            return outcome(Outcome::tooLarge, status);

        const int chunk = juce::jmax(1, options.chunkBytes);
        juce::HeapBlock<char> buffer((size_t) chunk);
        juce::int64 received = 0;
        {
            // Grows geometrically (a MemoryBlock append per chunk would copy the body over and over).
            juce::MemoryOutputStream sink(response.bytes, false);
            // The sink trims response.bytes to what was written when its scope ends, so the
            // preallocated size does not show and the block must not be read before that.
            if (promised > 0)
                sink.preallocate((size_t) promised);
            while (! cancelled)
            {
                const int n = stream->read(buffer.get(), chunk);
                if (n <= 0)
                    break;
                // Checked before the write, so a body of exactly maxBytes passes and one byte more
                // drops the whole body.
                if (options.maxBytes >= 0 && received + n > options.maxBytes)
                    return outcome(Outcome::tooLarge, status);
                sink.write(buffer.get(), (size_t) n);
                received += n;
            }
        }

        // Comes before the error test below, because a cancelled read also ends short and would
        // otherwise be reported as cutOff.
        if (cancelled)
            return outcome(Outcome::stopped);
        if (stream->isError() || (promised >= 0 && received < promised))
            return outcome(Outcome::cutOff, status);

        response.outcome = Outcome::answered;
        return response;
    }
}
} // namespace platform
