#pragma once

#include "t3k/http/HttpRequest.h"
#include "t3k/http/HttpResponse.h"

#include <functional>

namespace t3k::ui
{
// Moves a request's bytes and answers on the message thread; knows nothing of tokens or paths.
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    virtual void send(HttpRequest request, std::function<void(HttpResponse)> callback) = 0;
};
} // namespace t3k::ui
