/*
 * Drives the guard through stalls, stale input and vanished devices, and checks from the log when
 * it reopens the device and when it tries again. Time is counted in ticks, each worth 500 ms to
 * the guard, so a 1500 ms wait is three ticks and the fake clock is not moved. The usual path is
 * to set a fault in `control`, tick until a line appears, and compare the number of ticks with the
 * expected wait. Both fixtures start from a device whose callbacks the guard has already seen.
 */
#include "tests/standalone/GuardFixture.h"

namespace
{
using namespace quorvane_test;
using Mode = GuardTestControl::Mode;

class AudioGuardRecovery : public GuardFixture
{
protected:
    void SetUp() override
    {
        // The guard starts before the device opens. The blocks and the tick then give it callbacks
        // to have seen, so a stall in a test begins from a working device.
        GuardFixture::SetUp();
        startGuard();
        openFake();
        deliver(3);
        tick(); // sees the callbacks
    }

    // Ticks until the log has `count` lines starting with `prefix`; returns the ticks taken.
    int ticksUntil(const std::string& prefix, int count, int limit = 200)
    {
        for (int n = 1; n <= limit; ++n)
        {
            tick();
            // Counts over the whole log, so `count` is a total since the log began and callers
            // raise it by one for each new line they wait for.
            if (countStartingWith(messages(), prefix) >= count)
                return n;
        }
        // No real tick count is negative, so running into the limit fails the caller's comparison.
        return -1;
    }
};

TEST_F(AudioGuardRecovery, StallThresholdDoublesUpToTheCapAndFallsBackWhenCallbacksResume)
{
    control.mode = Mode::stall;

    EXPECT_EQ(ticksUntil("STALL:", 1), 3);
    const auto lines = messages();
    EXPECT_EQ(firstStartingWith(lines, "STALL:"),
              std::string("STALL: no audio callback for 1500 ms; device open=1 playing=1 (") + fakeDescription + ")");
    EXPECT_EQ(firstStartingWith(lines, "SETUP (reopened after stall): "),
              std::string("SETUP (reopened after stall): type=GuardTest output=\"Fake\" input=\"Fake\" requested "
                          "48000 Hz / 256 | actual ")
                  + fakeDescription);

    // The reopened device is still silent: each stall waits twice as long, up to 30 s.
    const int thresholds[] = { 3000, 6000, 12000, 24000, 30000, 30000 };
    int stalls = 1;
    for (const int ms : thresholds)
    {
        EXPECT_EQ(ticksUntil("STALL:", ++stalls), ms / 500) << ms;
        // A successful reopen writes its setup line straight after the stall line, so the stall is
        // the last line but one.
        EXPECT_EQ(messages().back().rfind("SETUP (reopened after stall)", 0), 0u);
        const auto stallLine = messages()[messages().size() - 2];
        EXPECT_EQ(stallLine.rfind("STALL: no audio callback for " + std::to_string(ms) + " ms;", 0), 0u) << stallLine;
    }

    control.mode = Mode::normal;
    // The tick has to see these blocks before the device goes silent again, because seeing
    // callbacks is what resets the threshold.
    deliver(2);
    tick();
    control.mode = Mode::stall;
    EXPECT_EQ(ticksUntil("STALL:", ++stalls), 3) << "threshold back to 1500 ms once callbacks resumed";
    EXPECT_EQ(countStartingWith(messages(), "REOPEN FAILED"), 0);
}

TEST_F(AudioGuardRecovery, FailedReopensRetryWithBackOffUntilOneSucceeds)
{
    control.mode = Mode::stall;
    // Refuses the reopen after the stall and the first two retries, so the third retry succeeds.
    control.failNextOpens = 3;

    ASSERT_EQ(ticksUntil("REOPEN FAILED", 1), 3);
    EXPECT_EQ(firstStartingWith(messages(), "REOPEN FAILED"),
              std::string("REOPEN FAILED after stall [GuardTest]: ") + GuardTestControl::refusal
                  + "; next try in 3000 ms");
    EXPECT_EQ(manager.getCurrentAudioDevice(), nullptr);

    // The first failure announced 3000 ms, so the next comes 6 ticks later and announces 6000; the
    // one after that takes 12 ticks and announces 12000. The reopen below then takes 24.
    const int retryWaits[] = { 3000, 6000 };
    const char* nextTries[] = { "6000", "12000" };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(ticksUntil("REOPEN FAILED", i + 2), retryWaits[i] / 500);
        EXPECT_EQ(messages().back(), std::string("REOPEN FAILED after retry [GuardTest]: ") + GuardTestControl::refusal
                                         + "; next try in " + nextTries[i] + " ms");
    }

    EXPECT_EQ(ticksUntil("SETUP (reopened after stall, on retry): type=GuardTest", 1), 12000 / 500);
    EXPECT_NE(currentFake(manager), nullptr);
    // Lets the change messages of the guard's own reopen arrive; they must not be taken for a
    // change made by the user.
    pumpMessages(20);
    EXPECT_EQ(countStartingWith(messages(), "retry abandoned"), 0);
}

TEST_F(AudioGuardRecovery, ASettingsChangeAbandonsThePendingRetry)
{
    control.mode = Mode::stall;
    control.failNextOpens = 1;
    ASSERT_EQ(ticksUntil("REOPEN FAILED", 1), 3);

    // What the settings dialog does: a new setup, as the user's choice.
    control.mode = Mode::normal;
    auto setup = manager.getAudioDeviceSetup();
    setup.inputDeviceName = setup.outputDeviceName = "Fake";
    // Differs from the 48000 Hz in use, so the setup line below can be told from the earlier ones.
    setup.sampleRate = 96000.0;
    ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
    pumpMessages(20);

    const auto lines = messages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "retry abandoned: the setup was changed in the settings");
    EXPECT_EQ(lines.back().rfind("SETUP (setup changed): type=GuardTest output=\"Fake\" input=\"Fake\" requested 96000 Hz", 0),
              0u)
        << lines.back();

    // A change message that leaves the setup as it is writes nothing.
    manager.sendChangeMessage();
    pumpMessages(20);
    EXPECT_EQ(messages().size(), lines.size());
}

TEST_F(AudioGuardRecovery, StaleInputIsLoggedOncePerRunAndReopensTheDevice)
{
    control.mode = Mode::stale;
    // Far more than the 41 blocks needed, yet still one run, so one line is expected.
    deliver(100);
    tick();
    control.mode = Mode::normal;
    // Blocks arrive before each tick, so these rounds cannot count as a stall, and the changing
    // input must not be reported as stale.
    for (int i = 0; i < 4; ++i)
    {
        deliver(10);
        tick();
    }

    const auto lines = messages();
    EXPECT_EQ(countStartingWith(lines, "STALE INPUT:"), 1);
    EXPECT_EQ(firstStartingWith(lines, "STALE INPUT:"),
              std::string("STALE INPUT: the same input block 40 times in a row (") + fakeDescription + ")");
    EXPECT_EQ(countStartingWith(lines, "SETUP (reopened after stale input): type=GuardTest"), 1);
    EXPECT_EQ(countStartingWith(lines, "STALL:"), 0);
}

TEST_F(AudioGuardRecovery, ARetryAfterAFailedStaleRecoverySaysSo)
{
    control.mode = Mode::stale;
    control.failNextOpens = 1;
    // The block to be remembered plus 40 repeats, the smallest number that raises the flag.
    deliver(41);
    tick();
    EXPECT_EQ(firstStartingWith(messages(), "REOPEN FAILED"), std::string("REOPEN FAILED after stale input [GuardTest]: ")
                                     + GuardTestControl::refusal + "; next try in 1500 ms");

    control.mode = Mode::normal;
    // The wait after failed stale recovery is 1500 ms, or 3 ticks, where a failed stall recovery
    // starts with 3000 ms.
    EXPECT_EQ(ticksUntil("SETUP (reopened after stale input, on retry): type=GuardTest", 1), 3);
}

TEST_F(AudioGuardRecovery, QuietOrFlatInputAndAudioSwitchedOffCountNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> eachTick;
    };
    // The first two cases keep callbacks coming with input that must not count as stale. The last
    // two deliver nothing, and the guard must not take that silence for a stall.
    const Case cases[] = {
        { "flat input", [&] { control.mode = Mode::flat; }, [&] { deliver(10); } },
        { "no input channels", [&] { control.mode = Mode::noChannels; }, [&] { deliver(10); } },
        { "all channels off",
          [&] {
              auto setup = manager.getAudioDeviceSetup();
              setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
              setup.inputChannels.clear();
              setup.outputChannels.clear();
              // A fatal failure in here leaves only the lambda; the loop below would still run.
              ASSERT_EQ(manager.setAudioDeviceSetup(setup, true), "");
              ASSERT_NE(manager.getCurrentAudioDevice(), nullptr) << "JUCE keeps the device current";
          },
          [] {} },
        { "no device", [&] { manager.closeAudioDevice(); }, [] {} },
    };

    for (const auto& c : cases)
    {
        control.mode = Mode::normal;
        // The case before may have closed the device or switched its channels off, so each one
        // starts by opening it again and letting the guard see callbacks.
        ASSERT_EQ(manager.initialise(2, 2, nullptr, true), "");
        deliver(2);
        tick();
        // The log keeps growing across the cases, so the counts are compared with this snapshot.
        const auto before = messages();

        c.arrange();
        pumpMessages(20);
        // 100 ticks stand for 50 s, longer than the 30 s cap on the stall threshold.
        for (int i = 0; i < 100; ++i)
        {
            c.eachTick();
            tick();
        }
        const auto after = messages();
        // Setup changes made by `arrange` may be logged, so only setup lines that report a reopen
        // are counted.
        for (const auto* prefix : { "STALL", "STALE", "REOPEN", "SETUP (reopened" })
            EXPECT_EQ(countStartingWith(after, prefix), countStartingWith(before, prefix)) << c.what << ": " << prefix;
    }
    EXPECT_EQ(GuardAccess::reopens(*guard), 0);
}
} // namespace

namespace
{
using namespace quorvane_test;

class AudioGuardVanishing : public GuardFixture
{
protected:
    void SetUp() override
    {
        GuardFixture::SetUp();
        startGuard();
        openFake();
        deliver(3);
        tick();
    }
};

TEST_F(AudioGuardVanishing, ASilentlyVanishedDeviceIsRetriedUntilItComesBack)
{
    control.vanished = true; // pulled out, and the driver says nothing
    // Three ticks reach the 1500 ms threshold, and the reopen fails in the same tick because the
    // device cannot be found.
    tick(3);
    auto lines = messages();
    EXPECT_EQ(countStartingWith(lines, "STALL: no audio callback for 1500 ms"), 1);
    EXPECT_EQ(firstStartingWith(lines, "REOPEN FAILED"),
              "REOPEN FAILED after stall [GuardTest]: No such device: Fake; next try in 3000 ms");

    tick(6);
    EXPECT_EQ(messages().back().rfind("REOPEN FAILED after retry [GuardTest]: No such device: Fake; next try in 6000 ms", 0),
              0u)
        << messages().back();

    control.vanished = false;
    // The last failure announced 6000 ms, which is 12 ticks, so the device is back before the next
    // try.
    tick(12);
    EXPECT_EQ(countStartingWith(messages(), "SETUP (reopened after stall, on retry): type=GuardTest output=\"Fake\""), 1);
    EXPECT_NE(currentFake(manager), nullptr);
}

TEST_F(AudioGuardVanishing, ADeviceTheDriverReportsGoneIsLeftToTheManager)
{
    control.vanished = true;
    // Here the driver reports the loss, so the manager closes the device itself. The guard then
    // has no device to watch, and 50 s of ticks must bring neither a stall nor a reopen.
    fakeType->announceListChange();
    pumpMessages(20);
    ASSERT_EQ(manager.getCurrentAudioDevice(), nullptr) << "the manager closed it";
    tick(100);

    const auto lines = messages();
    EXPECT_EQ(countStartingWith(lines, "STALL"), 0);
    EXPECT_EQ(countStartingWith(lines, "REOPEN"), 0);
    EXPECT_TRUE(juce::String(lines.back()).endsWith("| actual no device")) << lines.back();
}
} // namespace
