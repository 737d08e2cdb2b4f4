#include "tovrel/Jobs.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace
{
using quorvane_test::sleepUntil;

TEST(Jobs, TwoJobsRunAtOnceOnNamedThreadsAndFinishedOnesAreReapedConcurrent)
{
    std::atomic<int> arrived { 0 }, finished { 0 };
    std::mutex namesMutex;
    juce::StringArray names;

    for (int i = 0; i < 2; ++i)
        tovrel::Jobs::run([&] {
            {
                const std::lock_guard<std::mutex> lock(namesMutex);
                names.add(juce::Thread::getCurrentThread()->getThreadName());
            }
            // A latch: neither job returns before the other has started, so they overlap.
            ++arrived;
            sleepUntil([&] { return arrived.load() == 2; }, 5000);
            ++finished;
        });

    ASSERT_TRUE(sleepUntil([&] { return finished.load() == 2; }, 5000));
    EXPECT_EQ(names, juce::StringArray("tovrel job", "tovrel job"));

    ASSERT_TRUE(sleepUntil([] { return tovrel::Jobs::listedJobsForTesting() == 2; }, 100));
    juce::Thread::sleep(200); // both threads past their finished flag
    std::atomic<bool> third { false };
    tovrel::Jobs::run([&] { third = true; });
    EXPECT_EQ(tovrel::Jobs::listedJobsForTesting(), 1);
    EXPECT_TRUE(sleepUntil([&] { return third.load(); }, 5000));
}

TEST(Jobs, OutsideAJobTheStopCallsDoNothing)
{
    bool called = false;
    tovrel::Jobs::setStopHandler([&] { called = true; });
    EXPECT_FALSE(tovrel::currentJobShouldStop());
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_FALSE(called);
}

TEST(Jobs, WhenNoThreadStartsTheFunctionRunsOnTheCallerWithNoLockHeld)
{
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> nestedRan { false };

    tovrel::Jobs::failNextThreadStartForTesting();
    tovrel::Jobs::run([&] {
        ranOn = std::this_thread::get_id();
        tovrel::Jobs::run([&] { nestedRan = true; }); // would deadlock if the runner's lock were held
    });

    EXPECT_EQ(ranOn, caller);
    EXPECT_TRUE(sleepUntil([&] { return nestedRan.load(); }, 5000));
}

TEST(Jobs, AThrowingJobEndsSilently)
{
    tovrel::Jobs::run([] { throw std::runtime_error("job failed"); });
    tovrel::Jobs::failNextThreadStartForTesting();
    tovrel::Jobs::run([] { throw 42; });

    std::atomic<bool> later { false };
    tovrel::Jobs::run([&] { later = true; });
    EXPECT_TRUE(sleepUntil([&] { return later.load(); }, 5000));
}

TEST(Jobs, ShutDownRunsTheStopHandlerOfABlockedJobAndJoinsItConcurrent)
{
    juce::WaitableEvent registered, released;
    std::atomic<bool> sawStop { false }, returned { false };

    tovrel::Jobs::run([&] {
        tovrel::Jobs::setStopHandler([&] { released.signal(); });
        registered.signal();
        released.wait(10000); // a download that only its stop handler can end
        sawStop = tovrel::currentJobShouldStop();
        returned = true;
    });
    ASSERT_TRUE(registered.wait(5000));

    const auto start = juce::Time::getMillisecondCounter();
    juce::DeletedAtShutdown::deleteAll();
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(sawStop.load());
    EXPECT_LT(elapsed, 200u);
    EXPECT_EQ(tovrel::Jobs::listedJobsForTesting(), 0);
}

TEST(Jobs, ShutDownWaitsForAJobWithoutStopHandlerConcurrent)
{
    std::atomic<bool> started { false }, returned { false };
    tovrel::Jobs::run([&] {
        started = true;
        juce::Thread::sleep(300);
        returned = true;
    });
    ASSERT_TRUE(sleepUntil([&] { return started.load(); }, 5000));

    juce::DeletedAtShutdown::deleteAll();
    EXPECT_TRUE(returned.load());

    // A submission after shut-down makes a new runner.
    std::atomic<bool> again { false };
    tovrel::Jobs::run([&] { again = true; });
    EXPECT_TRUE(sleepUntil([&] { return again.load(); }, 5000));
    EXPECT_EQ(tovrel::Jobs::listedJobsForTesting(), 1);
    juce::DeletedAtShutdown::deleteAll();
}

// What destroyLater is for: an owner whose destructor joins a thread still finishing. The caller
// neither waits for that destructor nor runs it. The many rounds give a job the chance to end
// before its caller has returned (ThreadSanitizer's thread start often lets the new thread run
// first), which a copy left on the caller would turn into a destruction there.
TEST(Jobs, DestroyLaterNeverDestroysOnTheCallerConcurrent)
{
    struct Owner
    {
        Owner(std::thread::id c, std::atomic<int>& on, std::atomic<int>& d, juce::WaitableEvent* h = nullptr)
            : caller(c), onCaller(on), destroyed(d), hold(h)
        {
        }
        std::thread::id caller;
        std::atomic<int>& onCaller;
        std::atomic<int>& destroyed;
        juce::WaitableEvent* hold;
        ~Owner()
        {
            if (std::this_thread::get_id() == caller)
                ++onCaller;
            if (hold != nullptr)
                hold->wait(10000);
            ++destroyed;
        }
    };
    const auto caller = std::this_thread::get_id();
    std::atomic<int> onCaller { 0 }, destroyed { 0 };

    juce::WaitableEvent hold;
    tovrel::Jobs::destroyLater(std::make_unique<Owner>(caller, onCaller, destroyed, &hold));
    EXPECT_EQ(destroyed.load(), 0) << "the caller does not wait for the destructor";
    hold.signal();
    ASSERT_TRUE(sleepUntil([&] { return destroyed.load() == 1; }, 5000));

    constexpr int rounds = 1000;
    for (int i = 0; i < rounds; ++i)
        tovrel::Jobs::destroyLater(std::make_unique<Owner>(caller, onCaller, destroyed));
    ASSERT_TRUE(sleepUntil([&] { return destroyed.load() == 1 + rounds; }, 10000));
    EXPECT_EQ(onCaller.load(), 0);
}
} // namespace
