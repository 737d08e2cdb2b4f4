#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace juce
{
struct TovrelStandaloneAudioGuardTestAccess;

// The standalone program's audio watchdog. The device thread reports every callback through
// noteAudioBlock; a message-thread timer notices when callbacks stop (a stall) or the input
// repeats one block (a frozen driver), closes and reopens the device with the setup it had,
// retries with a doubling delay, and writes what it sees to "standalone-audio.log".
class TovrelStandaloneAudioGuard : private Timer, private ChangeListener
{
public:
    struct Options
    {
        int checkIntervalMs = 500;
        int stallThresholdMs = 1500;
        int staleRepeatCount = 40;
        int summaryIntervalMs = 60000;
        int maxBackoffMs = 30000;
        int64 maxLogBytes = 1048576;
        String logFile;
        String appName;
        String appVersion;
        bool watchdogEnabled = true;
    };

    // Where the guard reads time. The high-resolution counter is read on the device thread, so
    // it must be lock-free and allocation-free.
    struct Clock
    {
        uint32 (*millisecondCounter)() = &Time::getMillisecondCounter;
        int64 (*highResolutionTicks)() = &Time::getHighResolutionTicks;
        int64 ticksPerSecond = Time::getHighResolutionTicksPerSecond();
    };

    TovrelStandaloneAudioGuard(AudioDeviceManager& deviceManager, Options&& options);
    TovrelStandaloneAudioGuard(AudioDeviceManager& deviceManager, Options&& options, Clock clock);
    ~TovrelStandaloneAudioGuard() override;

    // Device thread, at the start of every callback, with the input as the device delivered it.
    void noteAudioBlock(const float* const* inputChannelData, int numInputChannels, int numSamples) noexcept;

    // "<roaming folder>/Tovrel/Logs/<app>/standalone-audio.log"; empty when nothing can be kept.
    static String logFileFor(const String& appName);

private:
    friend struct TovrelStandaloneAudioGuardTestAccess;

    void timerCallback() override;
    void changeListenerCallback(ChangeBroadcaster*) override;

    void check();
    void recover(const String& reason);
    void reopenDevice(const String& reason);
    bool setupMatchesSnapshot() const;
    bool setupIsWhatTheLastAttemptLeft() const;
    AudioIODevice* watchedDevice() const;
    String describeDevice(AudioIODevice* device) const;
    void logSetup(const String& reason, bool onlyIfChanged);
    void logSummary(bool isFinal);
    void writeLog(const String& line) const;
    double ticksToMs(int64 ticks) const;

    const Options options;
    AudioDeviceManager& deviceManager;
    const Clock clock;

    std::atomic<int64> callbacks { 0 };
    std::atomic<int64> lastCallbackTicks { 0 };
    std::atomic<int64> longestGapTicks { 0 };
    std::atomic<bool> staleFlag { false };
    uint64 lastBlockKey = 0;
    int sameBlockCount = 0;
    int64 callbacksSeen = -1;
    int64 callbacksAtSummary = 0;
    int silentMs = 0;
    int stallThresholdNow;
    int stalls = 0, staleEvents = 0, reopens = 0, failedReopens = 0;
    int lastXruns = -1;
    double peakCpu = 0.0;
    uint32 lastSummaryMs;
    String lastSetupText;
    String lastReason;
    String snapshotType;
    AudioDeviceManager::AudioDeviceSetup snapshot;
    bool retryPending = false;
    int retryElapsedMs = 0;

    // What the manager held right after the guard's own last reopen attempt: a failed open clears
    // the manager's device names and posts a change message that is the guard's, not the user's.
    String attemptLeftType;
    AudioDeviceManager::AudioDeviceSetup attemptLeftSetup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TovrelStandaloneAudioGuard)
};
} // namespace juce
