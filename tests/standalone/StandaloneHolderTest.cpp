/*
 * Runs the standalone plug-in holder on the simulated driver and checks the guard's lifetime, the
 * reported audio state and the callback count. Each test calls makeHolder(), which puts the
 * GuardTest type into the holder's device manager, then steers the driver through control.
 * Destroying the holder ends the guard, so the tests read the log again afterwards for its closing
 * lines.
 */
#include "standalone/StandaloneAudioState.h"
#include "standalone/StandalonePluginHolder.h"
#include "tests/standalone/GuardFixture.h"

namespace
{
using namespace quorvane_test;
using Mode = GuardTestControl::Mode;

juce::File holderLog()
{
    return juce::File(juce::TovrelStandaloneAudioGuard::logFileFor("Quorvane"));
}

// A holder made outside JUCE's application, on a device manager that has only "GuardTest".
class StandaloneHolder : public testing::Test
{
protected:
    // Starts each test without a log, as the tests check lines by position and count.
    void SetUp() override { holderLog().getParentDirectory().deleteRecursively(); }

    void makeHolder()
    {
        holder = std::make_unique<juce::StandalonePluginHolder>(
            nullptr, false, juce::String(), nullptr, [this](juce::AudioDeviceManager& manager) {
                manager.addAudioDeviceType(std::make_unique<GuardTestDeviceType>(control));
            });
        // The device manager sends its change messages through the message loop, so they need a
        // moment to arrive.
        pumpMessages(20);
    }

    // Declared before holder and so destroyed after it: the devices keep a reference to it.
    GuardTestControl control;
    std::unique_ptr<juce::StandalonePluginHolder> holder;
};

TEST_F(StandaloneHolder, GuardStartsBeforeTheFirstDeviceOpensAndStopsLast)
{
    ASSERT_EQ(juce::JUCEApplicationBase::getInstance(), nullptr);
    makeHolder();
    ASSERT_NE(holder->audioGuard, nullptr);

    auto lines = logMessages(holderLog());
    ASSERT_GE(lines.size(), 3u) << holderLog().getFullPathName();
    EXPECT_EQ(lines[0].rfind("guard started: Quorvane  | Linux | ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("SETUP (at start): type=", 0), 0u);
    // No device yet in the first setup line shows that the guard was running before one opened.
    EXPECT_TRUE(juce::String(lines[1]).endsWith("| actual no device")) << lines[1];
    EXPECT_EQ(lines[2].rfind("SETUP (setup changed): type=GuardTest", 0), 0u) << lines[2];

    holder.reset();
    lines = logMessages(holderLog());
    ASSERT_GE(lines.size(), 2u);
    // The summary must be the last line but one, straight before the stop message.
    EXPECT_EQ(lines[lines.size() - 2].rfind("final summary: ", 0), 0u);
    EXPECT_EQ(lines.back(), "guard stopped");
}

TEST_F(StandaloneHolder, StateNamesTheDeviceTypeAndTheInputInUse)
{
    EXPECT_FALSE(currentStandaloneAudioState().isStandalone) << "no holder";
    makeHolder();

    auto state = currentStandaloneAudioState();
    EXPECT_TRUE(state.isStandalone);
    EXPECT_EQ(state.deviceTypeName, "GuardTest");
    EXPECT_EQ(state.inputDeviceName, "Fake");

    auto& manager = holder->deviceManager;
    auto setup = manager.getAudioDeviceSetup();
    // Has to be off, or the manager would put its default inputs in place of the cleared set.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    // An empty string means success. The outputs stay on, so the device type is still reported
    // below while the input name goes.
    ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
    state = currentStandaloneAudioState();
    EXPECT_EQ(state.deviceTypeName, "GuardTest");
    EXPECT_EQ(state.inputDeviceName, "") << "inputs off";

    holder.reset();
    state = currentStandaloneAudioState();
    EXPECT_FALSE(state.isStandalone);
    EXPECT_EQ(state.deviceTypeName, "");
    EXPECT_EQ(state.inputDeviceName, "");
}

TEST_F(StandaloneHolder, LongDeviceBlocksCountOneCallbackEach)
{
    makeHolder();
    auto* fake = currentFake(holder->deviceManager);
    ASSERT_NE(fake, nullptr);
    // Ten blocks must count as 10 callbacks, not as 40 pieces of 256. The device's thread is off,
    // so deliver() is the only source of blocks.
    control.deliveredSamples = 1024; // four times what the device reports
    fake->deliver(10);
    EXPECT_EQ(GuardAccess::callbacks(*holder->audioGuard), 10);
}

TEST_F(StandaloneHolder, DeviceThreadAgainstTheGuardTimerConcurrent)
{
    // Set before the holder is made, because the device reads it when it is started.
    control.threaded = true;
    makeHolder();
    auto* fake = currentFake(holder->deviceManager);
    ASSERT_NE(fake, nullptr);

    // Five seconds of the device's thread calling back while the guard's 500 ms timer checks,
    // the input switching between modes on the way.
    const Mode modes[] = { Mode::normal, Mode::flat, Mode::stale, Mode::noChannels, Mode::normal };
    for (const auto mode : modes)
    {
        control.mode = mode;
        pumpMessages(1000);
    }
    // Read before the reset, which destroys the guard along with the holder.
    const auto callbacks = GuardAccess::callbacks(*holder->audioGuard);
    // The device's thread is still calling back here, so the shutdown is tested under load too.
    holder.reset();

    // A low bar for a loaded machine: waits of 3 ms would allow some 1600 blocks in 5 s.
    EXPECT_GT(callbacks, 200);
    const auto lines = logMessages(holderLog());
    EXPECT_EQ(countStartingWith(lines, "STALL"), 0);
    EXPECT_EQ(lines.back(), "guard stopped");
}
} // namespace
