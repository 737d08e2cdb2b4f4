/*
 * Runs a real audio thread against random model installs for a set time, then checks where each
 * model was freed and whether it was used afterwards. The audio thread loops over short noise
 * blocks, while the test's own thread acts as the message thread and swaps probes or nulls into
 * the slots. The records outlive their models, so the verdicts are read after the join.
 */
#include "tests/galdris/GaldrisProcessorTestFolders.h"
#include "tests/galdris/HandoverTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
using galdris::GaldrisProcessor;
using galdris::Slot;
using namespace galdris_test;

double stressSeconds()
{
    // atof gives 0 for text that is not a number, so unset, unreadable, zero and negative values
    // all fall through to five seconds.
    if (const char* text = std::getenv("QUORVANE_STRESS_SECONDS"))
        if (const double s = std::atof(text); s > 0.0)
            return s;
    return 5.0;
}

// Audio-thread blocks against message-thread installs into every slot: models are freed on
// the message thread only, never while the audio thread may touch them, and the audio
// thread allocates nothing.
TEST(HandoverStress, InstallsAgainstAudioBlocksFreeOnlyUnusedModelsOnTheMessageThread)
{
    TemporaryGaldrisFolders folders;
    std::vector<std::shared_ptr<ProbeRecord>> records;
    const auto messageThread = std::this_thread::get_id();
    std::atomic<bool> stop { false };
    std::atomic<std::int64_t> audioAllocations { 0 };
    std::atomic<int> audioBlocks { 0 };
    std::atomic<bool> audioFinite { true };
    {
        // The inner scope destroys the processor on this thread before the records are read, so
        // models still installed at the end must pass the same check.
        GaldrisProcessor p;
        prepareEngine(p, 48000.0, 64);
        p.engine.params.twoAmps = true;
        p.engine.secondAmpLoaded.store(true);

        std::thread audio([&]
        {
            std::vector<float> left(64), right(64);
            std::mt19937 random(7);
            std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
            // Set up after the buffers, so that their allocations stay out of the count.
            quorvane_test::AllocationGuard guard;
            while (! stop.load())
            {
                for (size_t i = 0; i < left.size(); ++i)
                    left[i] = right[i] = dist(random);
                audioBlock(p, left, right);
                for (const float x : left)
                    if (! std::isfinite(x))
                        audioFinite.store(false);
                audioBlocks.fetch_add(1);
                // Leaves the lock free for a moment between callbacks.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            audioAllocations.store(guard.count());
        });

        std::mt19937 random(11);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
        int installs = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            const auto slot = static_cast<Slot>(random() % 4);
            const bool second = slot == Slot::ampB || slot == Slot::cabinetB;
            const bool empty = random() % 8 == 0;
            ProbeSettings s;
            s.format = slot == Slot::cabinet || slot == Slot::cabinetB ? "IR" : "NAM";
            s.gain = 0.5f + static_cast<float>(random() % 100) / 100.0f;
            s.statesLoudness = random() % 2 == 0;
            s.loudnessDb = -10.0 - static_cast<double>(random() % 10);
            auto model = empty ? nullptr : preparedProbe(p, s, records);
            auto secondModel = empty || ! second ? nullptr : preparedProbe(p, s, records);
            p.installModels(std::move(model), slot, std::move(secondModel));
            ++installs;
            // Pauses of 0 to 2.999 ms let installs land at varying points of a hand-over.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
        // The thread holds p by reference, so it must be joined before p leaves scope. A failing
        // ASSERT above this point would return past the join and end the program.
        stop.store(true);
        audio.join();
        // Pauses average about 1.5 ms, so a run of 0.1 seconds would reach only some 66 installs
        // and miss this floor.
        EXPECT_GT(installs, 100);
        EXPECT_GT(audioBlocks.load(), 1000);
    }

    EXPECT_TRUE(audioFinite.load());
    EXPECT_NO_ALLOCATIONS(audioAllocations.load());
    int played = 0;
    for (const auto& r : records)
    {
        ASSERT_TRUE(r->destroyedOn(messageThread));
        ASSERT_EQ(r->usedAfterDestroy.load(), 0);
        played += r->processCalls.load() > 0 ? 1 : 0;
    }
    EXPECT_GT(played, 10);
}
} // namespace
