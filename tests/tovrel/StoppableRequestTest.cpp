/*
 * Checks that tovrel::performStoppable ends a blocking transfer when the WorkerPool or Jobs runner
 * it is called on tells its job to stop, and that it simply performs the request elsewhere. The
 * loopback server answers /ok and keeps /held open, and an atomic carries the outcome from the
 * job's thread to the test. The tests with a held transfer wait until it is in flight, cancel it,
 * limit the time this may take, and release the server last.
 */
#include "tovrel/StoppableRequest.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tovrel/Jobs.h"
#include "tovrel/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using Outcome = platform::WebRequest::Outcome;

platform::WebRequest::Options optionsFor(const std::string& url)
{
    platform::WebRequest::Options options;
    options.address = juce::String(url);
    options.timeoutMs = 30000; // far beyond what a test waits: only a cancel ends these early
    return options;
}

// Sets only the body; the status stays at its default, which the plain request below sees as 200.
quorvane_test::LoopbackHttpServer::Reply okReply()
{
    quorvane_test::LoopbackHttpServer::Reply reply;
    reply.body = "fine";
    return reply;
}
} // namespace

TEST(StoppableRequest, APoolToldToStopCancelsATransferThatHangsConcurrent)
{
    quorvane_test::LoopbackHttpServer server;
    quorvane_test::LoopbackHttpServer::Reply held;
    held.hold = true;
    server.on("/held", held);

    tovrel::WorkerPool pool("stoppable", 1);
    std::atomic<int> outcome { -1 };
    pool.add([&] {
        platform::WebRequest request(optionsFor(server.url("/held")));
        outcome = (int) tovrel::performStoppable(request).outcome;
    });
    // Without this wait the stop could come before the transfer has begun, which is the case of
    // the next test.
    ASSERT_TRUE(server.waitForInFlight(1, 5000));
    const auto start = juce::Time::getMillisecondCounter();
    pool.removeAllJobs(true);
    ASSERT_TRUE(pool.waitForIdle(10000));
    // Well under the 30000 ms timeout, so a transfer that merely timed out would fail here.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u);
    EXPECT_EQ(outcome.load(), (int) Outcome::stopped);
    server.release();
}

TEST(StoppableRequest, AStopBeforeTheCallConnectsNowhereAndTheNextJobIsNotStoppedConcurrent)
{
    quorvane_test::LoopbackHttpServer server;
    server.on("/ok", okReply());

    tovrel::WorkerPool pool("stoppable", 1);
    juce::WaitableEvent started;
    std::atomic<int> first { -1 }, second { -1 };
    pool.add([&] {
        started.signal();
        // Holds the job back until it has been told to stop, so that the request is made only
        // afterwards.
        while (! tovrel::WorkerPool::shouldStop())
            juce::Thread::sleep(1);
        platform::WebRequest request(optionsFor(server.url("/ok")));
        first = (int) tovrel::performStoppable(request).outcome;
    });
    // The job must be running before removeAllJobs; one still in the queue could be removed
    // without running, and first would stay at -1.
    ASSERT_TRUE(started.wait(5000));
    pool.removeAllJobs(true);
    ASSERT_TRUE(pool.waitForIdle(10000));
    EXPECT_EQ(first.load(), (int) Outcome::stopped);
    // The stop was noticed before any connection was made, not by breaking one off.
    EXPECT_EQ(server.requestCount(), 0u);

    // The handler went with the call: the next job's transfer runs to its end.
    pool.add([&] {
        platform::WebRequest request(optionsFor(server.url("/ok")));
        second = (int) tovrel::performStoppable(request).outcome;
    });
    ASSERT_TRUE(pool.waitForIdle(10000));
    EXPECT_EQ(second.load(), (int) Outcome::answered);
}

// Called on the test's own thread, where no runner can stop it: it blocks until the reply is
// complete.
TEST(StoppableRequest, OutsideAnyRunnerItIsAPlainPerform)
{
    quorvane_test::LoopbackHttpServer server;
    server.on("/ok", okReply());
    platform::WebRequest request(optionsFor(server.url("/ok")));
    const auto response = tovrel::performStoppable(request);
    EXPECT_EQ(response.outcome, Outcome::answered);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.bytes.toString(), "fine");
}

TEST(StoppableRequest, AJobCancelledByShutDownEndsItsTransferConcurrent)
{
    quorvane_test::LoopbackHttpServer server;
    quorvane_test::LoopbackHttpServer::Reply held;
    held.hold = true;
    server.on("/held", held);

    std::atomic<int> outcome { -1 };
    tovrel::Jobs::run([&] {
        platform::WebRequest request(optionsFor(server.url("/held")));
        outcome = (int) tovrel::performStoppable(request).outcome;
    });
    ASSERT_TRUE(server.waitForInFlight(1, 5000));
    const auto start = juce::Time::getMillisecondCounter();
    juce::DeletedAtShutdown::deleteAll(); // tells the job to stop and joins it
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u);
    // No further wait is needed: the job was joined during the shut-down, so its outcome is
    // already stored.
    EXPECT_EQ(outcome.load(), (int) Outcome::stopped);
    server.release();
}
