#include "galdris/GaldrisProcessor.h"
#include "tests/galdris/GaldrisProcessorTestFolders.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/MessageLoop.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
using galdris::GaldrisProcessor;
using namespace std::chrono_literals;

double stressSeconds()
{
    if (const char* text = std::getenv("QUORVANE_STRESS_SECONDS"))
        if (const double s = std::atof(text); s > 0.0)
            return s;
    return 5.0;
}

std::int64_t applied(GaldrisProcessor& p)
{
    p.engine.lockPending();
    const auto n = p.engine.measureGeneration;
    p.engine.unlockPending();
    return n;
}

juce::File cabinet(const std::string& name, int delay, float gain)
{
    std::vector<float> ir(512, 0.0f);
    for (int i = 0; i < 200; ++i)
        ir[static_cast<std::size_t>(delay + i)] = gain * std::exp(-0.03f * static_cast<float>(i));
    return juce::File(model_files::writeWav(name, { ir }, 48000.0).string());
}

// Measurement jobs on the aligner, fed by the capture the audio thread writes, while the
// message thread loads and clears slots and switches the second chain: the jobs touch only
// their own copies, the capture is copied under the callback lock, and the audio thread
// allocates nothing.
TEST(GaldrisProcessorMeasureConcurrent, JobsAgainstAudioBlocksAndSlotLoadsAndClears)
{
    galdris_test::TemporaryGaldrisFolders folders;
    const juce::File amps[] = { juce::File(model_files::writeJson("race-a.nam", model_files::identityNam(48000.0)).string()),
                                juce::File(model_files::writeJson("race-b.nam", model_files::linearNam({ 0.5f }, false, 48000.0)).string()),
                                juce::File(model_files::writeJson("race-c.nam", model_files::identityNam(44100.0)).string()) };
    const juce::File cabinets[] = { cabinet("race-cab.wav", 0, 0.5f), cabinet("race-late.wav", 20, -0.3f) };

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::atomic<std::int64_t> audioAllocations { 0 };
    auto p = std::make_unique<GaldrisProcessor>();
    p->prepareToPlay(48000.0, 512);
    ASSERT_TRUE(p->loadSlotFile(0, amps[0]));
    p->parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);
    const auto start = applied(*p);

    std::thread audio([&]
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
        quorvane_test::AllocationGuard guard;
        while (! stop.load())
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample(0, i, noise(random));
            buffer.copyFrom(1, 0, buffer, 0, 0, 512);
            {
                // As a host calls it.
                const juce::ScopedLock lock(p->getCallbackLock());
                p->processBlock(buffer, midi);
            }
            for (int ch = 0; ch < 2; ++ch)
                if (! std::isfinite(buffer.getMagnitude(ch, 0, 512)))
                    finite = false;
            blocks.fetch_add(1);
            std::this_thread::sleep_for(200us);
        }
        audioAllocations = guard.count();
    });

    std::mt19937 random(29);
    int loads = 0, clears = 0, refreshes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    while (std::chrono::steady_clock::now() < end)
    {
        switch (random() % 8)
        {
            case 0:
            case 1: loads += p->loadSlotFile(static_cast<int>(random() % 2) * 2, amps[random() % 3]) ? 1 : 0; break;
            case 2: loads += p->loadSlotFile(1 + static_cast<int>(random() % 2) * 2, cabinets[random() % 2]) ? 1 : 0; break;
            case 3: p->clearSlot(static_cast<int>(random() % 4)), ++clears; break;
            case 4:
            {
                auto* second = p->parameters.getParameter("second");
                second->setValueNotifyingHost(second->convertTo0to1(static_cast<float>(random() % 3)));
                break;
            }
            case 5: p->refreshMeasure(), ++refreshes; break;
            default: break;
        }
        // Lets results and change notifications arrive; sometimes long enough for a job to end.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(random() % 4 == 0 ? 60 : 2);
    }

    // A steady chain at the end is measured and applied.
    ASSERT_TRUE(p->loadSlotFile(0, amps[0]));
    const auto before = applied(*p);
    p->refreshMeasure();
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return applied(*p) > before; }, 20000));
    const auto measurements = applied(*p) - start;

    // Destroyed while the audio thread still plays would be a host's fault; stop it first,
    // then destroy with a job likely running.
    p->refreshMeasure();
    stop = true;
    audio.join();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    std::printf("%d blocks, %d loads, %d clears, %d requests, %lld measurements applied\n", blocks.load(), loads, clears,
                refreshes, static_cast<long long>(measurements));
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(loads, 10);
    EXPECT_GT(measurements, 2);
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(audioAllocations.load(), 0);
}
} // namespace
