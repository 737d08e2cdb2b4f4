#include "tests/galdris_ui/face/FaceTestSupport.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Noise.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The face ticks, paints and follows its parameters on the message thread while an audio thread
// plays blocks and a host thread automates "engaged" and "gate".
TEST(FaceConcurrent, TicksWhileTheAudioThreadPlaysAndTheHostAutomates)
{
    galdris_ui_test::FaceRig rig;
    ASSERT_TRUE(rig.loadCaptureAndCabinet());
    auto& face = *rig.face;
    auto& engaged = rig.parameter("engaged");
    auto& gate = rig.parameter("gate");

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, changes { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        const auto noise = quorvane_test::uniformNoise(256, 0.5f, 7);
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, noise.data(), 256);
            {
                const juce::ScopedLock lock(rig.processor.getCallbackLock());
                rig.processor.processBlock(buffer, midi);
            }
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::thread host([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            engaged.setValueNotifyingHost(i % 3 == 0 ? 0.0f : 1.0f);
            gate.setValueNotifyingHost(static_cast<float>(i % 3) / 2.0f);
            ++changes;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int ticks = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        face.tickForTesting();
        galdris_ui_test::paintFace(face);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(galdris_ui::Face::timerPeriodMs);
        ++ticks;
    }
    stop = true;
    audio.join();
    host.join();
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(changes.load(), 100);
    EXPECT_GT(ticks, quorvane_test::sanitizedOr(10, 3)); // a sanitized painted tick can take a fifth of a second

    // Settled: one more tick shows where the host left the switch and the chip.
    engaged.setValueNotifyingHost(1.0f);
    gate.setValueNotifyingHost(1.0f);
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return face.getEngageSwitch().getToggleState() && face.getGateChip()->choice == 2; }));
    face.tickForTesting();
    EXPECT_TRUE(face.getKnob(0).isEnabled());
}
} // namespace
