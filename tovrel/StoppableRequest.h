#pragma once

#include "platform/web/WebRequest.h"

namespace tovrel
{
// Performs the request so that the background runner this thread belongs to (a WorkerPool job or
// a Jobs job) cancels the transfer when it is told to stop, instead of waiting for the network.
// A stop that came before the call gives Outcome::stopped without connecting. On any other
// thread it is a plain perform.
platform::WebRequest::Response performStoppable(platform::WebRequest& request);
} // namespace tovrel
