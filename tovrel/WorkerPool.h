#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tovrel
{
// A fixed set of named worker threads running queued jobs in the order they were added. It
// replaces juce::ThreadPool, whose destructor kills a thread that is still running: here the
// destructor tells running jobs to stop and joins the threads, however long that takes.
class WorkerPool
{
public:
    WorkerPool(const juce::String& name, int threads);
    ~WorkerPool();

    // Any thread. A job that throws ends silently.
    void add(std::function<void()> job);

    // Drops every queued job; with interrupt, also tells the running ones to stop (their stop
    // handlers run on the caller). Does not wait.
    void removeAllJobs(bool interrupt);

    // True once nothing is queued or running; false after timeoutMs (negative: no limit).
    bool waitForIdle(int timeoutMs);

    // Jobs queued or running.
    int pendingJobs() const;

    // Inside a job: whether the pool has told it to stop; false on any other thread.
    static bool shouldStop();

    // Inside a job: what removeAllJobs(true) or the destructor calls to interrupt it, on their
    // thread and concurrently with the job. An empty function clears it; elsewhere it does nothing.
    static void setStopHandler(std::function<void()> handler);

private:
    class Worker;

    void interruptRunning();

    mutable std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> queue;
    int running = 0;
    bool closing = false;
    std::vector<std::unique_ptr<Worker>> workers;

    JUCE_DECLARE_NON_COPYABLE(WorkerPool)
};
} // namespace tovrel
