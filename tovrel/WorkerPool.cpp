#include "tovrel/WorkerPool.h"

#include <atomic>
#include <chrono>

namespace tovrel
{
class WorkerPool::Worker : public juce::Thread
{
public:
    Worker(const juce::String& name, WorkerPool& owner) : juce::Thread(name), pool(owner) {}

    ~Worker() override { stopThread(-1); } // the pool has woken it; this only joins

    void run() override
    {
        current = this;
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(pool.mutex);
                pool.wake.wait(lock, [this] { return pool.closing || ! pool.queue.empty(); });
                if (pool.closing)
                    break;
                job = std::move(pool.queue.front());
                pool.queue.pop_front();
                ++pool.running;
                busy = true;
                stopRequested = false;
            }

            try
            {
                job();
            }
            catch (...)
            {
                // An exception leaving a thread would end the host through std::terminate.
            }
            {
                const std::lock_guard<std::mutex> lock(handlerMutex);
                stopHandler = nullptr;
            }
            job = nullptr; // captured values are released on the worker

            {
                const std::lock_guard<std::mutex> lock(pool.mutex);
                --pool.running;
                busy = false;
            }
            pool.idle.notify_all();
        }
        current = nullptr;
        exited.store(true, std::memory_order_release);
    }

    // Called with the pool's mutex held.
    void interrupt()
    {
        if (! busy)
            return;
        stopRequested = true;
        const std::lock_guard<std::mutex> lock(handlerMutex);
        if (stopHandler)
            stopHandler();
    }

    static thread_local Worker* current;

    WorkerPool& pool;
    bool busy = false; // guarded by the pool's mutex
    std::atomic<bool> stopRequested { false };
    // Set as the thread's last act: JUCE's join polls with sleeps, which gives no ordering, so
    // the joiner reads this before it deletes what the thread touched.
    std::atomic<bool> exited { false };
    std::mutex handlerMutex;
    std::function<void()> stopHandler;
};

thread_local WorkerPool::Worker* WorkerPool::Worker::current = nullptr;

WorkerPool::WorkerPool(const juce::String& name, int threads)
{
    for (int i = 0; i < juce::jmax(1, threads); ++i)
    {
        workers.push_back(std::make_unique<Worker>(name, *this));
        workers.back()->startThread();
    }
}

WorkerPool::~WorkerPool()
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        dropped.swap(queue);
    }
    interruptRunning();
    wake.notify_all();
    for (auto& worker : workers)
    {
        worker->waitForThreadToExit(-1);
        (void) worker->exited.load(std::memory_order_acquire);
    }
    workers.clear();
}

void WorkerPool::add(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (closing)
            return;
        queue.push_back(std::move(job));
    }
    wake.notify_one();
}

void WorkerPool::removeAllJobs(bool interrupt)
{
    std::deque<std::function<void()>> dropped; // destroyed outside the lock
    {
        const std::lock_guard<std::mutex> lock(mutex);
        dropped.swap(queue);
    }
    if (interrupt)
        interruptRunning();
    idle.notify_all();
}

void WorkerPool::interruptRunning()
{
    // A stop handler only signals (cancels a stream); it never waits for the job, so holding
    // the pool's mutex here cannot deadlock with a finishing job.
    const std::lock_guard<std::mutex> lock(mutex);
    for (auto& worker : workers)
        worker->interrupt();
}

bool WorkerPool::waitForIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto isIdle = [this] { return queue.empty() && running == 0; };
    if (timeoutMs < 0)
    {
        idle.wait(lock, isIdle);
        return true;
    }
    return idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), isIdle);
}

int WorkerPool::pendingJobs() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return (int) queue.size() + running;
}

bool WorkerPool::shouldStop()
{
    auto* worker = Worker::current;
    return worker != nullptr && (worker->stopRequested || worker->threadShouldExit());
}

void WorkerPool::setStopHandler(std::function<void()> handler)
{
    auto* worker = Worker::current;
    if (worker == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(worker->handlerMutex);
    worker->stopHandler = std::move(handler);
}
} // namespace tovrel
