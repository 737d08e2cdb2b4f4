/*
 * Provides the common ground for the guard tests: a device manager with one fake device type,
 * clocks moved by hand, access to the guard's counters, and helpers that read its log back. Blocks
 * go from deliver() through the fake device to the feeder, which passes them to the guard; tick()
 * then runs the guard's check and lets queued messages arrive. A test calls startGuard() before it
 * delivers or ticks, since both paths use the guard without a null check. TearDown() takes things
 * apart in the opposite direction.
 */
#pragma once

#include "standalone/TovrelStandaloneAudioGuard.h"
#include "tests/standalone/GuardTestDevice.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace juce
{
struct TovrelStandaloneAudioGuardTestAccess
{
    using Guard = TovrelStandaloneAudioGuard;
    static void check(Guard& guard) { guard.check(); }
    static int sameBlockCount(const Guard& guard) { return guard.sameBlockCount; }
    // Reads and clears in one step, so a second call returns true only if the flag was raised
    // again in between.
    static bool takeStaleFlag(Guard& guard) { return guard.staleFlag.exchange(false); }
    static int64 longestGapTicks(const Guard& guard) { return guard.longestGapTicks.load(); }
    static int64 callbacks(const Guard& guard) { return guard.callbacks.load(); }
    static int reopens(const Guard& guard) { return guard.reopens; }
};
} // namespace juce

namespace quorvane_test
{
using GuardAccess = juce::TovrelStandaloneAudioGuardTestAccess;

// The guard's clocks, moved by hand: one tick is one microsecond.
struct FakeGuardClock
{
    // Static, so the time carries over from one test to the next and SetUp() does not reset it.
    // Tests set their own start or work with differences.
    static inline std::atomic<juce::uint32> ms { 1000 };
    static inline std::atomic<juce::int64> ticks { 1 };
    static juce::uint32 millis() { return ms.load(); }
    static juce::int64 highRes() { return ticks.load(); }
    // The last value is the number of ticks per second: 12'345 ticks are 12.345 ms.
    static juce::TovrelStandaloneAudioGuard::Clock clock() { return { &millis, &highRes, 1'000'000 }; }
};

// Lets the message loop deliver what is queued (the device manager's change messages).
inline void pumpMessages(int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The log's messages, without their time stamps.
inline std::vector<std::string> logMessages(const juce::File& log)
{
    std::vector<std::string> out;
    juce::StringArray lines;
    // Splits at either character, so each CR LF pair also yields an empty piece, which the loop
    // skips. A log that does not exist gives an empty list.
    lines.addTokens(log.loadFileAsString(), "\r\n", {});
    for (auto& line : lines)
        if (line.isNotEmpty())
            out.push_back(line.fromFirstOccurrenceOf("  ", false, false).toStdString());
    return out;
}

inline int countStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    // rfind() with position 0 can match only at the start of the line, so this is a plain prefix
    // test.
    for (auto& line : lines)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

inline std::string firstStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return line;
    // An empty string makes a missing line show up as a failed comparison in the caller.
    return {};
}

// A device manager with only the "GuardTest" type, a guard on it fed by a callback of its own,
// the fake clock, and check() driven by the test (the guard's timer is off).
class GuardFixture : public testing::Test
{
protected:
    static constexpr const char* fakeDescription =
        "GuardTest | Fake | 48000 Hz | 256 samples | in 11 out 11 | latency in/out 0/0";

    void SetUp() override
    {
        auto type = std::make_unique<GuardTestDeviceType>(control);
        // Kept before ownership passes to the manager; the pointer is valid as long as the manager
        // keeps the type.
        fakeType = type.get();
        manager.addAudioDeviceType(std::move(type));
        log = juce::File(juce::String(temporaryHome())).getChildFile("guard-test/standalone-audio.log");
        // Removes logs and backups left by earlier tests; the guard has to create the folder
        // itself.
        log.getParentDirectory().deleteRecursively();
    }

    void TearDown() override
    {
        // The feeder goes first because its callback dereferences the guard, and the guard goes
        // while the manager it was given still exists.
        manager.removeAudioCallback(&feeder);
        guard.reset();
        manager.closeAudioDevice();
    }

    static juce::TovrelStandaloneAudioGuard::Options defaults()
    {
        juce::TovrelStandaloneAudioGuard::Options options;
        options.watchdogEnabled = false;
        return options;
    }

    void startGuard(juce::TovrelStandaloneAudioGuard::Options options = defaults(), bool withLog = true)
    {
        if (withLog)
            options.logFile = log.getFullPathName();
        guard = std::make_unique<juce::TovrelStandaloneAudioGuard>(manager, std::move(options),
                                                                   FakeGuardClock::clock());
        // Added after the guard exists, because a device that is already running may call the
        // feeder at once.
        manager.addAudioCallback(&feeder);
    }

    void openFake()
    {
        // A fatal failure here returns from this helper only; the calling test goes on.
        ASSERT_EQ(manager.initialise(2, 2, nullptr, true), "");
        ASSERT_NE(currentFake(manager), nullptr);
        // Delivers the manager's change message now, so the guard has handled the new setup before
        // the test's first tick.
        pumpMessages();
    }

    void deliver(int blocks)
    {
        // Without a current fake device this does nothing, so a test may call it after a failed
        // reopen.
        if (auto* fake = currentFake(manager))
            fake->deliver(blocks);
    }

    // n timer ticks, letting change messages arrive after each.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            GuardAccess::check(*guard);
            pumpMessages(1);
        }
    }

    std::vector<std::string> messages() const { return logMessages(log); }

    struct Feeder : juce::AudioIODeviceCallback
    {
        explicit Feeder(GuardFixture& f) : fixture(f) {}
        void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut,
                                              int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            fixture.guard->noteAudioBlock(in, numIn, numSamples);
            // JUCE does not promise cleared output buffers, so a callback that plays nothing has
            // to silence them.
            for (int c = 0; c < numOut; ++c)
                juce::FloatVectorOperations::clear(out[c], numSamples);
        }
        void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        GuardFixture& fixture;
    };

    // Members are destroyed in reverse order: `control` outlives the device type built from it,
    // which the manager owns, and the manager outlives the guard.
    GuardTestControl control;
    juce::AudioDeviceManager manager;
    GuardTestDeviceType* fakeType = nullptr;
    std::unique_ptr<juce::TovrelStandaloneAudioGuard> guard;
    Feeder feeder { *this };
    juce::File log;
};
} // namespace quorvane_test
