/*
 * Runs each submitted function on a thread of its own, the Job objects being held in a list that
 * one singleton, made at the first submission, owns. A submission erases the jobs that have raised
 * their finished flag, lists the new one and starts it, or runs the work itself if the start
 * fails. Destruction detaches the singleton, signals the listed jobs, then joins them. Where both
 * locks are held, singletonMutex is taken before listMutex.
 */
#include "tovrel/Jobs.h"

#include <atomic>

namespace tovrel
{
class Jobs::Job : public juce::Thread
{
public:
    explicit Job(std::function<void()> work) : juce::Thread("tovrel job"), fn(std::move(work)) {}

    ~Job() override { stopThread(-1); } // waits, never kills

    void run() override
    {
        current = this;
        try
        {
            if (fn)
                fn();
        }
        catch (...)
        {
            // An exception leaving a thread would end the host through std::terminate.
        }
        {
            // The destructor calls the handler under this lock, so clearing it here waits out a
            // call in progress and prevents a later one.
            const std::lock_guard<std::mutex> lock(handlerMutex);
            stopHandler = nullptr;
        }
        fn = nullptr; // captured values are released here, on the job thread
        current = nullptr;
        // The last act; the reaper's read of it orders everything above before the deletion
        // (JUCE's join only polls with sleeps).
        finished.store(true, std::memory_order_release);
    }

    static thread_local Job* current;

    std::function<void()> fn;
    std::mutex handlerMutex;
    std::function<void()> stopHandler;
    std::atomic<bool> finished { false };
};

thread_local Jobs::Job* Jobs::Job::current = nullptr;

namespace
{
std::mutex singletonMutex; // guards the singleton and serialises submissions
Jobs* singleton = nullptr;
std::atomic<bool> failNextStart { false };
} // namespace

void Jobs::run(std::function<void()> fn)
{
    std::unique_lock<std::mutex> submission(singletonMutex);
    if (singleton == nullptr)
        singleton = new Jobs();
    auto& runner = *singleton;

    auto job = std::make_unique<Job>(std::move(fn));
    auto* started = job.get();
    {
        const std::lock_guard<std::mutex> lock(runner.listMutex);
        for (auto it = runner.jobs.begin(); it != runner.jobs.end();)
        {
            // Only jobs past their last act are joined, so a submission never waits for running
            // work.
            if ((*it)->finished.load(std::memory_order_acquire))
            {
                (*it)->waitForThreadToExit(-1);
                it = runner.jobs.erase(it);
            }
            else
            {
                ++it;
            }
        }
        runner.jobs.push_back(std::move(job));
    }

    if (! failNextStart.exchange(false) && started->startThread())
        return;

    std::function<void()> work;
    {
        const std::lock_guard<std::mutex> lock(runner.listMutex);
        // Taken out before the erase below, which destroys the Job together with its fn.
        work = std::move(started->fn);
        runner.jobs.remove_if([started](const auto& listed) { return listed.get() == started; });
    }
    // Released before the work runs here: work that itself calls run would otherwise deadlock on
    // this mutex.
    submission.unlock();

    try
    {
        if (work)
            work();
    }
    catch (...)
    {
    }
}

void Jobs::setStopHandler(std::function<void()> handler)
{
    auto* job = Job::current;
    if (job == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(job->handlerMutex);
    job->stopHandler = std::move(handler);
}

bool currentJobShouldStop()
{
    auto* job = Jobs::Job::current;
    return job != nullptr && job->threadShouldExit();
}

Jobs::~Jobs()
{
    {
        const std::lock_guard<std::mutex> lock(singletonMutex);
        if (singleton == this)
            singleton = nullptr;
    }

    std::list<std::unique_ptr<Job>> stopping;
    {
        const std::lock_guard<std::mutex> lock(listMutex);
        stopping.swap(jobs);
    }

    // Every job is signalled before the first join, so they wind down side by side.
    for (auto& job : stopping)
    {
        // The flag goes up before the handler is looked up. A job that sets its handler and then
        // asks currentJobShouldStop therefore meets the stop one way or the other.
        job->signalThreadShouldExit();
        const std::lock_guard<std::mutex> lock(job->handlerMutex);
        if (job->stopHandler)
            job->stopHandler();
    }

    for (auto& job : stopping)
    {
        job->waitForThreadToExit(-1); // polls every 2 ms, no time-out
        (void) job->finished.load(std::memory_order_acquire);
    }

    stopping.clear();
}

void Jobs::failNextThreadStartForTesting() { failNextStart = true; }

int Jobs::listedJobsForTesting()
{
    const std::lock_guard<std::mutex> submission(singletonMutex);
    if (singleton == nullptr)
        return 0;
    const std::lock_guard<std::mutex> lock(singleton->listMutex);
    return (int) singleton->jobs.size();
}
} // namespace tovrel
