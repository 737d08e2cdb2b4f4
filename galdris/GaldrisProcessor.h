#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace galdris
{
// The amp-capture pedal's processor. The board creates, owns, prepares and runs it under
// this processor's callback lock; no host ever sees it directly.
class GaldrisProcessor : public juce::AudioProcessor
{
public:
    GaldrisProcessor();
    ~GaldrisProcessor() override;

    const juce::String getName() const override { return "Galdris"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // "engaged" is above 0.5 and the first chain holds an amp capture.
    bool isActive() const;
    // Construction finished, "engaged" is above 0.5 and the host has not bypassed us.
    bool isEngaged() const;
    // Whether this processor reports latency: hostLatency when set, else the wrapper type.
    bool reportsLatency() const;
    // Recomputes the latency and the dry-path delay; tells listeners when the latency changed.
    void updateLatency();

    // Test seam until captures play: stands in for a loaded amp capture with the given
    // latency and dry-path delay (in samples), then recomputes the latency.
    void setTestCapture(bool loaded, int latencySamples, int dryDelay);

    juce::AudioProcessorValueTreeState parameters;

    // Set by the owner: 1 reports latency, 0 does not, -1 decides from the wrapper type.
    int hostLatency = -1;
    // The dry-path delay in samples; the board reads it for its own delay lines.
    std::atomic<int> dryDelaySamples { 0 };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    std::atomic<float>* engagedValue = nullptr;
    bool ready = false;
    std::atomic<bool> hostBypassed { false };
    juce::MemoryBlock storedState;

    std::atomic<bool> testCaptureLoaded { false };
    int testLatency = 0;
    int testDryDelay = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaldrisProcessor)
};
} // namespace galdris
