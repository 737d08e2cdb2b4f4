/*
 * Watches the audio device and logs how it does. The device thread calls noteAudioBlock(), which
 * counts, times and fingerprints the input and leaves its findings in atomics. A timer calls
 * check(), which reads them, reopens a device that has gone quiet or keeps delivering one input
 * block, and writes summaries at intervals. A failed reopen leaves a retry pending, repeated with
 * growing waits until a device opens or the setup is changed by hand. File writing and device
 * calls stay off the device thread.
 */
#include "standalone/TovrelStandaloneAudioGuard.h"

#include "platform/files/AppData.h"
#include "platform/system/CpuBrand.h"

#include <algorithm>
#include <cstring>

namespace juce
{
namespace
{
// Bounds the work per block: of 8192 samples the first 4096 are fingerprinted.
constexpr int maxHashedSamples = 4096;
constexpr uint64 fingerprintSeed = 0x14650fb0739d0383ull;
constexpr uint64 fingerprintPrime = 0x100000001b3ull;

String yesNo(bool value) { return value ? "1" : "0"; }

bool sameDeviceChoice(const AudioDeviceManager::AudioDeviceSetup& a, const AudioDeviceManager::AudioDeviceSetup& b)
{
    // Channel sets are left out: the manager rewrites them when it opens a device.
    return a.outputDeviceName == b.outputDeviceName && a.inputDeviceName == b.inputDeviceName
        && a.sampleRate == b.sampleRate && a.bufferSize == b.bufferSize;
}
} // namespace

TovrelStandaloneAudioGuard::TovrelStandaloneAudioGuard(AudioDeviceManager& manager, Options&& opts)
    : TovrelStandaloneAudioGuard(manager, std::move(opts), Clock {})
{
}

TovrelStandaloneAudioGuard::TovrelStandaloneAudioGuard(AudioDeviceManager& manager, Options&& opts, Clock clk)
    : options(std::move(opts)),
      deviceManager(manager),
      clock(clk),
      stallThresholdNow(options.stallThresholdMs),
      lastSummaryMs(clock.millisecondCounter())
{
    writeLog("guard started: " + options.appName + " " + options.appVersion + " | "
             + SystemStats::getOperatingSystemName() + " | " + platform::cpuBrand() + " | "
             + String(SystemStats::getNumCpus()) + " cores");
    logSetup("at start", false);
    deviceManager.addChangeListener(this);
    // Starts the first summary interval after the start-up logging, which may have taken a while.
    lastSummaryMs = clock.millisecondCounter();
    // Without the timer nothing is reopened and the log gets just the start, setup changes and the
    // final summary.
    if (options.watchdogEnabled)
        startTimer(std::max(1, options.checkIntervalMs));
}

TovrelStandaloneAudioGuard::~TovrelStandaloneAudioGuard()
{
    // Timer and listener go first, so neither a check nor a setup message can come in during the
    // final summary. The holder has already taken this guard out of the device thread's reach.
    stopTimer();
    deviceManager.removeChangeListener(this);
    logSummary(true);
    writeLog("guard stopped");
}

void TovrelStandaloneAudioGuard::noteAudioBlock(const float* const* inputChannelData, int numInputChannels,
                                                int numSamples) noexcept
{
    callbacks.fetch_add(1);

    const auto now = clock.highResolutionTicks();
    // Zero means no block has come yet. The value isn't cleared on a reopen, so the first gap
    // afterwards covers the whole outage.
    const auto previous = lastCallbackTicks.exchange(now);
    if (previous != 0)
    {
        const auto gap = now - previous;
        auto longest = longestGapTicks.load();
        // Raises the maximum without a lock. When logSummary() resets it to 0 in between, the
        // exchange fails, reloads longest and tries again, so the gap counts towards the next
        // summary.
        while (gap > longest && ! longestGapTicks.compare_exchange_weak(longest, gap))
        {
        }
    }

    if (inputChannelData == nullptr || numInputChannels <= 0 || inputChannelData[0] == nullptr || numSamples <= 0)
    {
        // Breaks a run of repeats. The last key stays, so an equal block after this one counts as
        // the first repeat again.
        sameBlockCount = 0;
        return;
    }

    const auto* samples = inputChannelData[0];
    const int n = std::min(numSamples, maxHashedSamples);
    auto lowest = samples[0];
    auto highest = samples[0];
    auto h = fingerprintSeed;
    for (int i = 0; i < n; ++i)
    {
        const auto sample = samples[i];
        lowest = std::min(lowest, sample);
        highest = std::max(highest, sample);
        uint32 bits;
        // Hashes the exact bit pattern, so the smallest change in a sample gives another
        // fingerprint. Just the first channel is looked at.
        std::memcpy(&bits, &sample, sizeof(bits));
        h = (h ^ static_cast<uint64>(bits)) * fingerprintPrime;
    }
    // Mixes in the length, so blocks of different sizes aren't taken for repeats merely because
    // their samples hash alike.
    const auto key = h ^ static_cast<uint64>(n);

    // A flat block (silence, a constant) is a quiet input, not a frozen driver.
    if (highest > lowest && key == lastBlockKey)
    {
        // Tested for equality, so one unbroken run raises the flag once. With staleRepeatCount at
        // 3, the first block sets the key and the fourth equal one raises the flag.
        if (++sameBlockCount == options.staleRepeatCount)
            staleFlag.store(true);
    }
    else
    {
        sameBlockCount = 0;
    }
    lastBlockKey = key;
}

String TovrelStandaloneAudioGuard::logFileFor(const String& appName)
{
    const auto base = platform::roamingAppDataFolder();
    // An empty path switches logging off in writeLog().
    if (base == File())
        return {};
    return base.getChildFile("Tovrel")
        .getChildFile("Logs")
        .getChildFile(File::createLegalFileName(appName.isEmpty() ? String("Standalone") : appName))
        .getChildFile("standalone-audio.log")
        .getFullPathName();
}

void TovrelStandaloneAudioGuard::timerCallback() { check(); }

AudioIODevice* TovrelStandaloneAudioGuard::watchedDevice() const
{
    // With every channel off the manager keeps a device current but never starts it: that is
    // audio switched off, not a stall.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return nullptr;
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (setup.inputChannels.isZero() && setup.outputChannels.isZero())
        return nullptr;
    return device;
}

void TovrelStandaloneAudioGuard::check()
{
    peakCpu = std::max(peakCpu, jlimit(0.0, 1.0, deviceManager.getCpuUsage()));

    const auto now = clock.millisecondCounter();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms.
    if (now - lastSummaryMs >= static_cast<uint32>(std::max(0, options.summaryIntervalMs)))
        logSummary(false);

    if (auto* device = watchedDevice())
    {
        const auto seen = callbacks.load();
        // One new callback is enough to count as running, and brings the wait back from its
        // backed-off value to the configured one.
        if (seen != callbacksSeen)
        {
            callbacksSeen = seen;
            silentMs = 0;
            stallThresholdNow = options.stallThresholdMs;
        }
        else
        {
            // Counts nominal timer intervals, not measured time: at a 1000 ms interval, three
            // checks without a callback make 3000.
            silentMs += options.checkIntervalMs;
        }

        // Fetched and cleared in one step, so a flag raised meanwhile is kept for the next check.
        // It comes before the stall test, so one check reopens the device at most once.
        if (staleFlag.exchange(false))
        {
            ++staleEvents;
            writeLog("STALE INPUT: the same input block " + String(options.staleRepeatCount) + " times in a row ("
                     + describeDevice(device) + ")");
            recover("stale input");
        }
        else if (silentMs >= stallThresholdNow)
        {
            ++stalls;
            writeLog("STALL: no audio callback for " + String(silentMs) + " ms; device open=" + yesNo(device->isOpen())
                     + " playing=" + yesNo(device->isPlaying()) + " (" + describeDevice(device) + ")");
            silentMs = 0;
            // Doubled before recover(), so a failed reopen logs the wait that really follows. From
            // 3000 the waits go 6000, 12000 and so on up to maxBackoffMs, which keeps a dead
            // device from being reopened constantly.
            stallThresholdNow = std::min(options.maxBackoffMs, 2 * stallThresholdNow);
            recover("stall");
        }
        return;
    }

    // No device to watch: forget the silence so far, so that a device opened later starts with a
    // full threshold.
    silentMs = 0;
    callbacksSeen = callbacks.load();
    if (retryPending)
    {
        retryElapsedMs += options.checkIntervalMs;
        if (retryElapsedMs >= stallThresholdNow)
        {
            retryElapsedMs = 0;
            stallThresholdNow = std::min(options.maxBackoffMs, 2 * stallThresholdNow);
            // Uses the snapshot from the original failure, because the manager may no longer hold
            // that setup after a failed attempt.
            reopenDevice("retry");
        }
    }
}

void TovrelStandaloneAudioGuard::recover(const String& reason)
{
    // Must be taken before the device is closed; each later retry goes back to this setup.
    snapshot = deviceManager.getAudioDeviceSetup();
    snapshotType = deviceManager.getCurrentAudioDeviceType();
    lastReason = reason;
    reopenDevice(reason);
}

void TovrelStandaloneAudioGuard::reopenDevice(const String& reason)
{
    const auto typeName = deviceManager.getCurrentAudioDeviceType();
    // Needed because the manager returns early when asked for the setup it is already running.
    deviceManager.closeAudioDevice();
    ++reopens;
    // The false keeps this from being stored as the user's explicit choice.
    const auto error = deviceManager.setAudioDeviceSetup(snapshot, false);
    // Remembered so that changeListenerCallback() can tell the traces of this attempt from a
    // choice made in the settings.
    attemptLeftType = deviceManager.getCurrentAudioDeviceType();
    attemptLeftSetup = deviceManager.getAudioDeviceSetup();

    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() != nullptr)
    {
        retryPending = false;
        logSetup("reopened after " + (reason == "retry" ? lastReason + ", on retry" : reason), false);
        return;
    }

    ++failedReopens;
    retryPending = true;
    retryElapsedMs = 0;
    writeLog("REOPEN FAILED after " + reason + " [" + typeName + "]: " + (error.isNotEmpty() ? error : String("no device"))
             + "; next try in " + String(stallThresholdNow) + " ms");
}

bool TovrelStandaloneAudioGuard::setupMatchesSnapshot() const
{
    return deviceManager.getCurrentAudioDeviceType() == snapshotType
        && sameDeviceChoice(deviceManager.getAudioDeviceSetup(), snapshot);
}

bool TovrelStandaloneAudioGuard::setupIsWhatTheLastAttemptLeft() const
{
    return deviceManager.getCurrentAudioDeviceType() == attemptLeftType
        && sameDeviceChoice(deviceManager.getAudioDeviceSetup(), attemptLeftSetup);
}

void TovrelStandaloneAudioGuard::changeListenerCallback(ChangeBroadcaster*)
{
    // The manager's change messages arrive later and also follow the guard's own attempts. Only a
    // setup that matches neither the snapshot nor what the last attempt left is a new choice, and
    // retrying then would override it.
    if (retryPending && ! setupMatchesSnapshot() && ! setupIsWhatTheLastAttemptLeft())
    {
        retryPending = false;
        writeLog("retry abandoned: the setup was changed in the settings");
    }
    logSetup("setup changed", true);
}

String TovrelStandaloneAudioGuard::describeDevice(AudioIODevice* device) const
{
    if (device == nullptr)
        return "no device";
    // Channel sets are printed in binary with the first channel rightmost, so 11 means the first
    // two are active.
    return device->getTypeName() + " | " + device->getName() + " | " + String(device->getCurrentSampleRate()) + " Hz | "
         + String(device->getCurrentBufferSizeSamples()) + " samples | in "
         + device->getActiveInputChannels().toString(2) + " out " + device->getActiveOutputChannels().toString(2)
         + " | latency in/out " + String(device->getInputLatencyInSamples()) + "/"
         + String(device->getOutputLatencyInSamples());
}

void TovrelStandaloneAudioGuard::logSetup(const String& reason, bool onlyIfChanged)
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto text = "type=" + deviceManager.getCurrentAudioDeviceType() + " output=" + setup.outputDeviceName.quoted()
                    + " input=" + setup.inputDeviceName.quoted() + " requested " + String(setup.sampleRate) + " Hz / "
                    + String(setup.bufferSize) + " | actual " + describeDevice(deviceManager.getCurrentAudioDevice());
    // The manager can announce a change that leaves this text the same; such repeats are dropped.
    if (onlyIfChanged && text == lastSetupText)
        return;
    lastSetupText = text;
    writeLog("SETUP (" + reason + "): " + text);
}

double TovrelStandaloneAudioGuard::ticksToMs(int64 ticks) const
{
    // With 10000000 ticks per second, 250000 ticks are 25 ms. A clock without a rate gives 0 and
    // avoids the division.
    return clock.ticksPerSecond > 0 ? static_cast<double>(ticks) * 1000.0 / static_cast<double>(clock.ticksPerSecond)
                                    : 0.0;
}

void TovrelStandaloneAudioGuard::logSummary(bool isFinal)
{
    const auto total = deviceManager.getXRunCount();
    // Longest gap and peak CPU start afresh with each summary, and callbacks are counted since the
    // last one; stalls, stale events and reopens are running totals.
    const auto gapMs = ticksToMs(longestGapTicks.exchange(0));
    const auto callbacksNow = callbacks.load();

    String line;
    line << (isFinal ? "final " : "") << "summary: callbacks " << String(callbacksNow - callbacksAtSummary) << " | xruns "
         << String(total);
    // Going from 5 to 8 prints 8 (+3). A negative count isn't compared.
    if (total >= 0 && lastXruns >= 0 && total != lastXruns)
        line << " (+" << String(total - lastXruns) << ")";
    line << " | peak cpu " << String(peakCpu * 100.0, 1) << "%"
         << " | longest gap " << String(gapMs, 1) << " ms"
         << " | stalls " << String(stalls) << " stale " << String(staleEvents) << " reopens " << String(reopens)
         << " failed " << String(failedReopens);
    writeLog(line);

    callbacksAtSummary = callbacksNow;
    lastXruns = total;
    peakCpu = 0.0;
    lastSummaryMs = clock.millisecondCounter();
}

void TovrelStandaloneAudioGuard::writeLog(const String& line) const
{
    if (options.logFile.isEmpty())
        return;

    const File log(options.logFile);
    if (! log.getParentDirectory().createDirectory())
        return;

    // Checked before appending, so the file may exceed the limit by one line. One backup is kept,
    // and the older one is deleted to make room for it.
    if (log.existsAsFile() && log.getSize() > options.maxLogBytes)
    {
        const auto backup = log.getSiblingFile(log.getFileName() + ".1");
        backup.deleteFile();
        log.moveFileTo(backup);
    }

    // FileOutputStream appends to an existing file. Opening and closing it for each line keeps the
    // log on disk up to date if the program dies.
    FileOutputStream out(log, 16384);
    if (! out.openedOk())
        return;
    out.writeText(Time::getCurrentTime().toISO8601(true) + "  " + line + "\r\n", false, false, nullptr);
    out.flush();
}
} // namespace juce
