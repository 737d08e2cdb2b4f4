/*
 * Saves the board's state over and over on a second thread while the test thread clears, loads and
 * restores the amp pedal's slots for five seconds. The threads share the board, a stop flag and
 * two counters; the flag and the counters are atomic. Each round ends with a restore of the same
 * snapshot, so the slot paths can be compared with the first ones at the end.
 */
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/BoardHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
juce::File fileOf(const std::filesystem::path& path) { return juce::File(juce::String(path.string())); }

// A host may save the board's state on its own thread while the user loads captures: the
// saved blocks must always read whole.
TEST(BoardStateConcurrent, SavingOnAnotherThreadWhileSlotsLoadClearAndRestore)
{
    const auto capture = fileOf(model_files::writeJson("concurrent.nam", model_files::identityNam()));
    const auto cabinet = fileOf(model_files::writeWav("concurrent.wav", { { 1.0f, 0.5f } }, 48000.0));
    quorvane_test::BoardHarness harness(juce::AudioProcessor::wrapperType_VST3);
    auto& board = *harness.board;
    auto& pedal = *board.galdrisProcessor;
    harness.prepare(48000.0, 256);

    // Fatal checks stand before the thread starts: an early return past a running std::thread
    // would end the whole process.
    ASSERT_TRUE(pedal.loadSlotFile(0, capture));
    ASSERT_TRUE(pedal.loadSlotFile(1, cabinet));
    juce::MemoryBlock playing;
    pedal.getStateInformation(playing);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 }, unreadable { 0 };
    std::thread saver([&] {
        while (! stop.load())
        {
            juce::MemoryBlock state;
            board.getStateInformation(state);
            auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
            // The null test must come first, since unreadable bytes give no XML to search.
            if (xml == nullptr || xml->getChildByName("GALDRIS") == nullptr)
                ++unreadable;
            ++saves;
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        pedal.clearSlot(1);
        pedal.loadSlotFile(2, capture);
        pedal.clearSlot(0);
        pedal.setStateInformation(playing.getData(), static_cast<int>(playing.getSize()));
        // Gives work queued for the message thread a chance to run within each round.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        ++rounds;
    }
    // The flag has to be raised before the join, or the saver would loop forever.
    stop = true;
    saver.join();

    EXPECT_GT(rounds, 0);
    // With no saves at all, the zero count of unreadable states below would mean nothing.
    EXPECT_GT(saves.load(), 0);
    EXPECT_EQ(unreadable.load(), 0);
    EXPECT_EQ(pedal.slotPaths[0], capture.getFullPathName());
    EXPECT_EQ(pedal.slotPaths[1], cabinet.getFullPathName());
}
} // namespace
