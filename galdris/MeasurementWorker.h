#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace galdris
{
// One named background thread that runs jobs one after another. A job is handed a stop
// flag and is expected to look at it often (between blocks of work) and return early when
// it is set; the worker never kills a thread, it only asks and waits.
class MeasurementWorker
{
public:
    using Job = std::function<void(const std::atomic<bool>& stopRequested)>;

    static constexpr const char* kThreadName = "Galdris aligner";

    explicit MeasurementWorker(std::string threadName = kThreadName);
    // Drops queued jobs, asks the running one to stop and joins the thread.
    ~MeasurementWorker();

    MeasurementWorker(const MeasurementWorker&) = delete;
    MeasurementWorker& operator=(const MeasurementWorker&) = delete;

    // Any thread. Queues the job behind those already waiting.
    void add(Job job);
    // Drops queued jobs, asks the running one to stop and waits until it has returned.
    void removeAllJobs();
    // Jobs queued or running.
    int pendingJobs() const;

private:
    void run(const std::string& name);

    mutable std::mutex mutex;
    std::condition_variable wake;      // a job arrived, or the worker shuts down
    std::condition_variable finished;  // the running job returned
    std::deque<Job> queue;
    bool busy = false;
    bool quitting = false;
    // Shared with the running job; replaced for every job so an old request never
    // stops a later one.
    std::shared_ptr<std::atomic<bool>> stopRunning;
    std::thread thread;
};
} // namespace galdris
