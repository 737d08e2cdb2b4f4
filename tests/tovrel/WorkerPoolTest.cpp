/*
 * Runs a worker pool on real threads and checks how it counts, cancels and survives its jobs. The
 * jobs report through atomics and events captured by reference, and the final assertions read them
 * after waitForIdle or, in the destructor test, after the pool's scope has closed. Sleeps set the
 * timing, so a job's sleep has to outlast the checks made while it runs.
 */
#include "tovrel/WorkerPool.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace
{
using quorvane_test::sleepUntil;

TEST(WorkerPool, RunsJobsInOrderOnItsNamedThreadsNoMoreThanItHasConcurrent)
{
    tovrel::WorkerPool pool("t3k http", 3);
    std::atomic<int> now { 0 }, most { 0 }, done { 0 };
    std::mutex namesMutex;
    juce::StringArray names;

    for (int i = 0; i < 9; ++i)
        pool.add([&] {
            const int running = ++now;
            // A failed exchange reloads seen, so the loop ends as soon as another job has recorded
            // a peak at least as high; most can rise but not fall.
            for (int seen = most.load(); running > seen && ! most.compare_exchange_weak(seen, running);)
            {
            }
            {
                const std::lock_guard<std::mutex> lock(namesMutex);
                names.addIfNotAlreadyThere(juce::Thread::getCurrentThread()->getThreadName());
            }
            // The 20 ms hold makes jobs overlap, so that most can reach 3.
            juce::Thread::sleep(20);
            --now;
            ++done;
        });

    EXPECT_GT(pool.pendingJobs(), 0);
    EXPECT_TRUE(pool.waitForIdle(5000));
    EXPECT_EQ(done.load(), 9);
    EXPECT_EQ(pool.pendingJobs(), 0);
    EXPECT_EQ(most.load(), 3);
    EXPECT_EQ(names, juce::StringArray("t3k http"));
}

TEST(WorkerPool, RemoveAllJobsDropsTheQueueAndInterruptsWithoutWaitingConcurrent)
{
    tovrel::WorkerPool pool("worker", 1);
    juce::WaitableEvent started, cancelled;
    std::atomic<bool> sawStop { false }, queuedRan { false };

    pool.add([&] {
        tovrel::WorkerPool::setStopHandler([&] { cancelled.signal(); });
        started.signal();
        cancelled.wait(10000);
        // Longer than the 80 ms allowed to removeAllJobs below, so a call that waited for this job
        // would fail the test.
        juce::Thread::sleep(100); // still busy after its stop handler ran
        sawStop = tovrel::WorkerPool::shouldStop();
    });
    for (int i = 0; i < 3; ++i)
        pool.add([&] { queuedRan = true; });
    ASSERT_TRUE(started.wait(5000));
    // One running job and three queued ones: the running job counts as pending too.
    EXPECT_EQ(pool.pendingJobs(), 4);

    const auto start = juce::Time::getMillisecondCounter();
    pool.removeAllJobs(true);
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 80u);
    EXPECT_EQ(pool.pendingJobs(), 1);
    EXPECT_FALSE(pool.waitForIdle(0));

    EXPECT_TRUE(pool.waitForIdle(5000));
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(queuedRan.load());

    // The stop request belonged to that job, not to the next one.
    std::atomic<bool> nextSawStop { true };
    pool.add([&] { nextSawStop = tovrel::WorkerPool::shouldStop(); });
    EXPECT_TRUE(pool.waitForIdle(5000));
    EXPECT_FALSE(nextSawStop.load());
}

TEST(WorkerPool, RemoveAllJobsWithoutInterruptLetsTheRunningJobFinishConcurrent)
{
    tovrel::WorkerPool pool("worker", 1);
    juce::WaitableEvent started;
    // Starts as true so that the final false proves the job wrote it.
    std::atomic<bool> sawStop { true }, handlerRan { false };
    pool.add([&] {
        tovrel::WorkerPool::setStopHandler([&] { handlerRan = true; });
        started.signal();
        juce::Thread::sleep(100);
        sawStop = tovrel::WorkerPool::shouldStop();
    });
    ASSERT_TRUE(started.wait(5000));
    pool.removeAllJobs(false);
    EXPECT_TRUE(pool.waitForIdle(5000));
    EXPECT_FALSE(sawStop.load());
    EXPECT_FALSE(handlerRan.load());
}

TEST(WorkerPool, TheDestructorJoinsAJobThatIgnoresStopConcurrent)
{
    // Declared outside the pool's scope, because the job writes to them until the destructor has
    // joined it.
    std::atomic<bool> started { false }, returned { false }, handlerRan { false };
    {
        tovrel::WorkerPool pool("worker", 2);
        pool.add([&] {
            tovrel::WorkerPool::setStopHandler([&] { handlerRan = true; });
            started = true;
            juce::Thread::sleep(300);
            returned = true;
        });
        ASSERT_TRUE(sleepUntil([&] { return started.load(); }, 5000));
    }
    EXPECT_TRUE(handlerRan.load());
    EXPECT_TRUE(returned.load());
}

TEST(WorkerPool, AThrowingJobEndsSilentlyAndTheWorkerGoesOn)
{
    tovrel::WorkerPool pool("worker", 1);
    std::atomic<bool> after { false };
    pool.add([] { throw std::runtime_error("job failed"); });
    // With a single worker, this job can run only after the throwing one has ended.
    pool.add([&] { after = true; });
    EXPECT_TRUE(pool.waitForIdle(5000));
    EXPECT_TRUE(after.load());
    EXPECT_FALSE(tovrel::WorkerPool::shouldStop()); // not a worker thread
}
} // namespace
