#include "tovrel/StoppableRequest.h"

#include "tovrel/Jobs.h"
#include "tovrel/WorkerPool.h"

namespace tovrel
{
platform::WebRequest::Response performStoppable(platform::WebRequest& request)
{
    // Each runner ignores the other's calls, so both are told. The handlers go in before the
    // flags are read: a stop between the two is then caught by one or the other.
    const auto cancel = [&request] { request.cancel(); };
    WorkerPool::setStopHandler(cancel);
    Jobs::setStopHandler(cancel);
    if (WorkerPool::shouldStop() || currentJobShouldStop())
        request.cancel();
    auto response = request.perform();
    Jobs::setStopHandler({});
    WorkerPool::setStopHandler({});
    return response;
}
} // namespace tovrel
