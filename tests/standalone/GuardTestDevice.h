/*
 * Simulates an audio driver whose faults a test can switch on while it runs. The device type and
 * the devices it creates hold a reference to one GuardTestControl, so a change there shows in the
 * next block or query, and the control must outlive them. Blocks come from deliver() on the
 * caller's thread or, when threaded is set, from the device's own thread. Both ways lead to
 * deliverOne(), which makes up the input for the current mode and calls the callback under
 * callbackLock. The order is open(), start(), blocks, then stop() or close().
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cmath>

namespace quorvane_test
{
// What the "GuardTest" driver does, switched by the test at run time.
struct GuardTestControl
{
    enum class Mode
    {
        normal,     // a ramp that changes every block
        stall,      // open and playing, no callbacks
        stale,      // the same non-flat block, over and over
        flat,       // a constant input
        noChannels, // callbacks without input channels
    };

    std::atomic<Mode> mode { Mode::normal };
    // Each refused open() takes one off: with 2, two opens fail and the third succeeds.
    std::atomic<int> failNextOpens { 0 };
    std::atomic<int> xruns { 0 };
    std::atomic<int> deliveredSamples { 256 }; // may exceed the 256 the device reports
    // Read only in start(), so set it before the device is started.
    bool threaded = false;                     // a thread of the device's own calls back every few ms
    // Also silences a device that is already playing: deliverOne() returns early, while isOpen()
    // and isPlaying() keep their answers.
    bool vanished = false;                     // gone from the type's device list

    static constexpr const char* refusal = "GuardTest refused to open the device";
};

// One device "Fake": 2 in, 2 out, 48000 Hz (96000 on request), 256 samples.
class GuardTestDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    // Room in both buffers, allocated once; deliverOne() limits the block length to it.
    static constexpr int maxSamples = 8192;

    explicit GuardTestDevice(GuardTestControl& controlToUse)
        : juce::AudioIODevice("Fake", "GuardTest"), juce::Thread("GuardTest device"), control(controlToUse),
          input(2, maxSamples), output(2, maxSamples)
    {
    }

    // Ends the thread while the members that run() uses still exist; the juce::Thread base is
    // destroyed only after them.
    ~GuardTestDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate,
                      int) override
    {
        // Comes before the refusal check, so a refused open also leaves the device closed and its
        // old callback stopped.
        close();
        if (control.failNextOpens.load() > 0)
        {
            --control.failNextOpens;
            lastError = GuardTestControl::refusal;
            return lastError;
        }
        lastError.clear();
        activeInputs = inputs;
        // Keeps bits 0 and 1 only, for the two channels. With bits 0 to 7 set, the highest is 7
        // and 8 bits from bit 2 on are cleared; an empty set gives -1 + 1 = 0 bits, so nothing
        // happens.
        activeInputs.setRange(2, activeInputs.getHighestBit() + 1, false);
        activeOutputs = outputs;
        activeOutputs.setRange(2, activeOutputs.getHighestBit() + 1, false);
        rate = sampleRate > 0 ? sampleRate : 48000.0;
        opened = true;
        return {};
    }

    void close() override
    {
        // Runs first so that the callback hears audioDeviceStopped() while isOpen() is still true.
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        // A closed device or a null callback changes nothing: a callback already playing goes on.
        if (! opened || newCallback == nullptr)
            return;
        stop();
        // Called before the callback is stored, so no block can reach it until its preparation has
        // returned.
        newCallback->audioDeviceAboutToStart(this);
        {
            const juce::ScopedLock lock(callbackLock);
            callback = newCallback;
        }
        if (control.threaded)
            startThread();
    }

    void stop() override
    {
        // Must not hold callbackLock here: the thread needs that lock to finish its block, and the
        // wait would hold it up.
        stopThread(2000);
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock lock(callbackLock);
            // Taking the lock waits for a block that deliver() may be running on another thread;
            // afterwards no block can use the old callback.
            std::swap(old, callback);
        }
        // Null when nothing was playing, so repeated stops tell a callback only once per start.
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override
    {
        const juce::ScopedLock lock(callbackLock);
        return callback != nullptr;
    }

    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return opened ? rate : 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return control.xruns.load(); }

    // Delivers `blocks` callbacks on the calling thread, as the driver's mode says.
    void deliver(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            deliverOne();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            deliverOne();
            // stopThread() wakes this wait early. At 3 ms, blocks can come faster than real time,
            // where 256 samples at 48000 Hz last about 5.3 ms.
            wait(3);
        }
    }

    void deliverOne()
    {
        // Held through the whole callback, so stop() can't take the callback away in the middle of
        // a block.
        const juce::ScopedLock lock(callbackLock);
        // Read once, so that a switch by the test takes effect between blocks and never within
        // one.
        const auto mode = control.mode.load();
        if (callback == nullptr || mode == GuardTestControl::Mode::stall || control.vanished)
            return;

        // A setting of 0 gives 1 sample, and 10000 gives 8192.
        const int n = juce::jlimit(1, maxSamples, control.deliveredSamples.load());
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = input.getWritePointer(c);
            for (int i = 0; i < n; ++i)
            {
                switch (mode)
                {
                    case GuardTestControl::Mode::normal:
                        // The phase runs on across blocks: at 256 samples, block 0 ends at index
                        // 255 and block 1 starts at 256, so successive blocks differ.
                        samples[i] = std::sin(0.01f * static_cast<float>(blockNumber * n + i));
                        break;
                    case GuardTestControl::Mode::flat: samples[i] = 0.25f; break;
                    // Serves stale and noChannels: a saw from 0 to 63/64 that restarts at index 0,
                    // so blocks of equal length are identical.
                    default: samples[i] = static_cast<float>(i % 64) / 64.0f; break;
                }
            }
        }
        // Counts delivered blocks only; a stall returns above and leaves the phase where it was.
        ++blockNumber;

        const bool withInputs = mode != GuardTestControl::Mode::noChannels;
        const auto inputs = withInputs ? activeInputs.countNumberOfSetBits() : 0;
        const auto outputs = activeOutputs.countNumberOfSetBits();
        // Without inputs the callback gets a null pointer and a count of 0, as in noChannels mode
        // or with all inputs switched off. Both input channels hold the same samples, so it
        // doesn't matter which one is active.
        callback->audioDeviceIOCallbackWithContext(inputs > 0 ? input.getArrayOfReadPointers() : nullptr, inputs,
                                                   output.getArrayOfWritePointers(), outputs, n, {});
    }

    GuardTestControl& control;
    juce::AudioBuffer<float> input, output;
    juce::CriticalSection callbackLock;
    // Guarded by callbackLock; non-null exactly while the device counts as playing.
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    juce::String lastError;
    double rate = 48000.0;
    bool opened = false;
    juce::int64 blockNumber = 0;
};

class GuardTestDeviceType : public juce::AudioIODeviceType
{
public:
    explicit GuardTestDeviceType(GuardTestControl& controlToUse)
        : juce::AudioIODeviceType("GuardTest"), control(controlToUse)
    {
    }

    // Nothing to do: getDeviceNames() works out its list from the control at each call.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override
    {
        return control.vanished ? juce::StringArray() : juce::StringArray("Fake");
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr && ! control.vanished ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        // One matching name is enough, so an input-only or output-only request gets the same
        // two-way device.
        if (control.vanished || (outputName != "Fake" && inputName != "Fake"))
            return nullptr;
        return new GuardTestDevice(control);
    }

    // The driver tells the manager its device list changed (after `vanished` is set).
    void announceListChange() { callDeviceChangeListeners(); }

private:
    GuardTestControl& control;
};

// Null when no device is current or it is of another class. The manager owns the device, so fetch
// the pointer again after a reopen.
inline GuardTestDevice* currentFake(juce::AudioDeviceManager& manager)
{
    return dynamic_cast<GuardTestDevice*>(manager.getCurrentAudioDevice());
}
} // namespace quorvane_test
