#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tovrel
{
// The process-wide runner of short background work: each job runs on a thread of its own
// ("tovrel job"); finished threads are joined at the next submission, and JUCE's shut-down of
// DeletedAtShutdown objects tells every running job to stop and joins it (never kills it).
class Jobs : public juce::DeletedAtShutdown
{
public:
    // Any thread. The function always runs: on a new thread or, when none can be started, on
    // the caller before run returns. A job that throws ends silently.
    static void run(std::function<void()> fn);

    // Any thread. Destroys the object on a job thread, the job holding the only reference, so
    // that a destructor joining threads that may still be finishing never runs on the caller.
    template <typename T>
    static void destroyLater(std::unique_ptr<T> owned)
    {
        std::shared_ptr<T> shared(std::move(owned)); // a std::function must be copyable
        run([shared = std::move(shared)]() mutable { shared.reset(); });
    }

    // From inside a job: what shut-down calls, concurrently with the job, to interrupt it (for
    // example cancel a download). An empty function clears it. Elsewhere it does nothing.
    static void setStopHandler(std::function<void()> handler);

    ~Jobs() override;

    // Test seams: the next thread start fails; the number of jobs in the list (0 without a runner).
    static void failNextThreadStartForTesting();
    static int listedJobsForTesting();

private:
    class Job;
    friend bool currentJobShouldStop();

    Jobs() = default;

    std::mutex listMutex;
    std::list<std::unique_ptr<Job>> jobs;

    JUCE_DECLARE_NON_COPYABLE(Jobs)
};

// True on a job thread that shut-down has told to stop; false on every other thread.
bool currentJobShouldStop();
} // namespace tovrel
