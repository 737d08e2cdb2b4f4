#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using galdris::ChainMeasurement;
using galdris::GaldrisProcessor;
using namespace std::chrono_literals;

ChainMeasurement measurementWithLag(int lag, bool fromPlaying)
{
    ChainMeasurement m;
    m.lag = lag;
    m.valid = true;
    m.fromPlaying = fromPlaying;
    return m;
}

void pumpMessages(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

int pendingLag(GaldrisProcessor& p)
{
    p.engine.lockPending();
    const int lag = p.engine.pendingMeasurement.lag;
    p.engine.unlockPending();
    return lag;
}

TEST(GaldrisProcessorMeasurement, OnlyTheNewestGenerationsResultIsApplied)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.refreshMeasure();
    const int old = p.measurementGeneration();
    p.refreshMeasure();
    const int newest = p.measurementGeneration();
    ASSERT_EQ(newest, old + 1);

    p.launchMeasureJob(old, [](const std::atomic<bool>&) { return measurementWithLag(7, true); });
    p.launchMeasureJob(newest, [](const std::atomic<bool>&) { return measurementWithLag(12, true); });
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return pendingLag(p) == 12; }));
    pumpMessages(20); // one job after another: the older result came first, anything late would land now
    EXPECT_EQ(pendingLag(p), 12) << "the older request's result was dropped";
    EXPECT_TRUE(p.isMeasured());
}

TEST(GaldrisProcessorMeasurement, AnInvalidResultAppliesTheDefaultRecord)
{
    galdris_test::TemporaryGaldrisFolders folders;
    GaldrisProcessor p;
    p.refreshMeasure();
    const int generation = p.measurementGeneration();
    p.measureDone(generation, measurementWithLag(9, true));
    ASSERT_EQ(pendingLag(p), 9);

    auto invalid = measurementWithLag(30, false);
    invalid.valid = false;
    p.measureDone(generation, invalid);
    EXPECT_EQ(pendingLag(p), 0);
    EXPECT_FALSE(p.isMeasured()) << "not measured on playing: the one-second wait runs";
}

TEST(GaldrisProcessorConcurrent, DestroyingDuringAMeasurementStopsTheJobAndDropsItsResult)
{
    galdris_test::TemporaryGaldrisFolders folders;
    std::atomic<bool> started { false }, stopSeen { false };
    auto p = std::make_unique<GaldrisProcessor>();
    p->refreshMeasure();
    // A job that would run for five seconds, looking at its stop flag every 10 ms, and
    // hands back a valid record either way.
    p->launchMeasureJob(p->measurementGeneration(),
                        [&](const std::atomic<bool>& stop)
                        {
                            started = true;
                            for (int k = 0; k < 500 && ! stop.load(); ++k)
                                std::this_thread::sleep_for(10ms);
                            stopSeen = stop.load();
                            return measurementWithLag(5, true);
                        });
    ASSERT_TRUE(quorvane_test::pumpUntil([&] { return started.load(); }));

    // The job looks at its flag every 10 ms: a second is a margin a loaded machine keeps and still
    // far from the five seconds the job would run unstopped.
    const auto begin = std::chrono::steady_clock::now();
    p.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_TRUE(stopSeen.load());

    // Nothing is left to reach the destroyed processor (an address sanitizer run would see it).
    pumpMessages(50);
}
} // namespace
