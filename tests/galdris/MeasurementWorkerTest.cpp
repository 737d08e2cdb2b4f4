#include "galdris/MeasurementWorker.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using galdris::MeasurementWorker;
using namespace std::chrono_literals;

std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

TEST(MeasurementWorker, RunsJobsOneAfterAnotherInOrderOnItsNamedThread)
{
    MeasurementWorker worker;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::string> names;
    std::atomic<int> running { 0 }, mostAtOnce { 0 };
    for (int k = 0; k < 5; ++k)
        worker.add(
            [&, k](const std::atomic<bool>&)
            {
                mostAtOnce = std::max(mostAtOnce.load(), ++running);
                std::this_thread::sleep_for(2ms);
                const std::lock_guard lock(mutex);
                order.push_back(k);
                names.push_back(currentThreadName());
                --running;
            });
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return worker.pendingJobs() == 0; }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(mostAtOnce.load(), 1);
    for (const auto& name : names)
        EXPECT_EQ(name, "Galdris aligner");
}

TEST(MeasurementWorker, RemovingAllJobsDropsTheQueueAndStopsTheRunningJob)
{
    MeasurementWorker worker;
    std::atomic<bool> started { false }, sawStop { false }, queuedRan { false };
    worker.add(
        [&](const std::atomic<bool>& stop)
        {
            started = true;
            for (int k = 0; k < 500 && ! stop.load(); ++k)
                std::this_thread::sleep_for(10ms);
            sawStop = stop.load();
        });
    worker.add([&](const std::atomic<bool>&) { queuedRan = true; });
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return started.load(); }));

    // The job looks at its flag every 10 ms; a second is a margin a loaded machine keeps and
    // still far from the five seconds the job would run unstopped.
    const auto begin = std::chrono::steady_clock::now();
    worker.removeAllJobs();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_TRUE(sawStop.load()) << "the running job had returned when removeAllJobs came back";
    EXPECT_EQ(worker.pendingJobs(), 0);

    // A stop request belongs to the job it was made for, not to the next one.
    std::atomic<bool> laterStopped { true };
    worker.add([&](const std::atomic<bool>& stop) { laterStopped = stop.load(); });
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return worker.pendingJobs() == 0; }));
    EXPECT_FALSE(laterStopped.load());
    EXPECT_FALSE(queuedRan.load());
}

TEST(MeasurementWorkerConcurrent, JobsAddedFromSeveralThreadsWhileTheQueueIsClearedAreSafe)
{
    std::atomic<int> ran { 0 };
    std::atomic<bool> lastRan { false };
    int ranAtDestruction = 0;
    {
        MeasurementWorker worker;
        std::vector<std::thread> adders;
        for (int t = 0; t < 4; ++t)
            adders.emplace_back(
                [&]
                {
                    for (int k = 0; k < 200; ++k)
                        worker.add([&](const std::atomic<bool>&) { ++ran; });
                });
        for (int k = 0; k < 20; ++k)
            worker.removeAllJobs();
        for (auto& t : adders)
            t.join();

        // The clears left the worker whole: a job added now runs, after every job still queued.
        worker.add([&](const std::atomic<bool>&) { lastRan = true; });
        EXPECT_TRUE(quorvane_test::pumpUntil([&] { return lastRan.load(); }));
        EXPECT_EQ(worker.pendingJobs(), 0);

        // A job that holds the worker until the destruction stops it, with jobs queued behind.
        worker.add(
            [](const std::atomic<bool>& stop)
            {
                while (! stop.load())
                    std::this_thread::sleep_for(1ms);
            });
        for (int k = 0; k < 50; ++k)
            worker.add([&](const std::atomic<bool>&) { ++ran; });
        ranAtDestruction = ran.load();
    } // the destructor drops what is left and joins
    EXPECT_EQ(ran.load(), ranAtDestruction) << "no queued job ran during or after the destruction";
}
} // namespace
