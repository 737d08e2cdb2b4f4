/*
 * Runs queued jobs in order on one background thread. A single mutex guards the queue, the flags
 * and the current stop flag, but a job runs with it released, so other threads can add, count or
 * cancel jobs meanwhile. The destructor and removeAllJobs() clear the queue and set the running
 * job's flag under one lock, so none of the dropped jobs can start in between.
 */
#include "galdris/MeasurementWorker.h"

#include <juce_core/juce_core.h>

namespace galdris
{
MeasurementWorker::MeasurementWorker(std::string threadName)
    : thread([this, name = std::move(threadName)] { run(name); })
{
}

MeasurementWorker::~MeasurementWorker()
{
    {
        const std::lock_guard lock(mutex);
        quitting = true;
        queue.clear();
        if (stopRunning != nullptr)
            stopRunning->store(true);
    }
    wake.notify_all();
    thread.join();
}

void MeasurementWorker::add(Job job)
{
    {
        const std::lock_guard lock(mutex);
        if (quitting)
            return;
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void MeasurementWorker::removeAllJobs()
{
    std::unique_lock lock(mutex);
    queue.clear();
    if (stopRunning != nullptr)
        stopRunning->store(true);
    // Calling this from inside a job would wait forever, since busy clears after that job has
    // returned.
    finished.wait(lock, [this] { return ! busy; });
}

int MeasurementWorker::pendingJobs() const
{
    const std::lock_guard lock(mutex);
    return static_cast<int>(queue.size()) + (busy ? 1 : 0);
}

void MeasurementWorker::run(const std::string& name)
{
    juce::Thread::setCurrentThreadName(name);
    std::unique_lock lock(mutex);
    for (;;)
    {
        wake.wait(lock, [this] { return quitting || ! queue.empty(); });
        if (quitting)
            return;
        Job job = std::move(queue.front());
        queue.pop_front();
        busy = true;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        stopRunning = stop;
        lock.unlock();

        job(*stop);
        job = nullptr; // whatever the job holds goes on this thread, before it counts as done

        lock.lock();
        stopRunning.reset();
        busy = false;
        finished.notify_all();
    }
}
} // namespace galdris
