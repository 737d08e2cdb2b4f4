#pragma once

#include "board/ChainSwitch.h"
#include "board/EngineFade.h"
#include "board/EngineSpec.h"
#include "board/OutputLimiter.h"
#include "board/TunerDetector.h"
#include "engines/EngineAdapter.h"
#include "engines/kit/DryDelay.h"
#include "galdris/GaldrisProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The audio processor of the whole pedalboard, the same class in the standalone program and
// in the VST3 plug-in. It owns the eight effect engines and the amp-capture pedal.
class BoardProcessor : public juce::AudioProcessor, private juce::AudioProcessorListener
{
public:
    BoardProcessor();
    ~BoardProcessor() override;

    const juce::String getName() const override { return "Quorvane"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 4.0; }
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
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    // Ids of the knobs whose stored values follow the second mix law (Selm's MIX).
    static juce::StringArray mixLawParameterIds();

    // Microphone notice (message thread writes; the audio thread reads once per block).
    void setBuiltInMic(bool isBuiltIn);
    void setMicOverride(bool useAnyway);
    bool isBuiltInMic() const { return builtInMic.load(std::memory_order_relaxed); }
    bool isMicOverride() const { return micOverride.load(std::memory_order_relaxed); }
    bool highGainActive() const;
    bool isMicMuted() const;
    juce::String highGainNames() const;

    // Chain order and pins (message thread).
    void getChainOrder(int out[8]) const;
    int engineAtPosition(int position) const;
    void setChainOrder(const int order[8]);
    bool isPinned(int kind) const;
    void setPinned(int kind, bool on);

    // Tuner (message thread; readTuner from any thread but the audio thread).
    void setTunerActive(bool active);
    void setTuningPreset(int index);
    int getTuningIndex() const { return tuningIndex; }
    bool isTunerActive() const { return tunerActive.load(); }
    TunerReading readTuner() const;

    // "board.settings", opened on first use (message thread).
    juce::PropertiesFile& getSettings();
    void saveSetting(const juce::String& key, const juce::var& value);

    bool isInPluginHost() const { return inPluginHost; }

    // One pedal kind for one block, in place: the engage fade when it stands in the chain,
    // else one drain step.
    void processEngine(int kind, float* left, float* right, int n, bool inChain) noexcept;

    // Test seams: replace one kind's engine, and look at the slot and switch records.
    void setAdapterForTesting(int kind, std::unique_ptr<quorvane_engines::EngineAdapter> adapter);
    const EngineFade& fadeForTesting(int kind) const { return fades[static_cast<size_t>(kind)]; }
    const ChainSwitch& chainSwitchForTesting() const { return chainSwitch; }
    TunerDetector& tunerForTesting() { return tuner; }
    float masterGainForTesting() const { return masterGain; }
    float tunerMuteGainForTesting() const { return tunerMuteGain; }

    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<galdris::GaldrisProcessor> galdrisProcessor;

private:
    // What the two chain passes of one block share.
    struct PassContext
    {
        ChainSwitch::Order order;
        bool amp;
        float* left;
        float* right;
        int n;
        std::array<bool, kNumEngines> ran;
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* source,
                               const juce::AudioProcessorListener::ChangeDetails& details) override;

    void runChainPass(PassContext& context, bool preAmp) noexcept;
    ChainSwitch::Order blockOrder() const noexcept;
    float masterTarget() const noexcept;
    bool isEngaged(int kind) const noexcept;
    std::array<float, 3> knobTargets(int kind) const noexcept;
    void feedTuner(const juce::AudioBuffer<float>& buffer, int inputs, int n) noexcept;
    void ensureScratch(int n);
    EngineScratch scratch() noexcept;

    bool inPluginHost = false;
    // Guards the pins against a host saving the state on another thread; never the audio thread.
    mutable std::mutex stateLock;
    juce::String pinned { "00000000" };
    DryDelay bypassDelay; // the host-bypassed board stays aligned with its reported latency
    DryDelay chainDelay;
    DryDelay dryDelay;
    juce::AudioBuffer<float> chainDelayFeed;
    juce::MidiBuffer noMidi;
    TunerDetector tuner;
    std::atomic<bool> tunerActive { false };
    std::atomic<bool> builtInMic { false };
    std::atomic<bool> micOverride { false };
    std::atomic<int> tunerGeneration { 0 };
    int tunerGenerationSeen = 0;
    float tunerMuteGain = 1.0f;
    std::vector<float> tunerScratch;
    std::vector<float> silence;
    int tuningIndex = 0;
    std::unique_ptr<juce::PropertiesFile> settings;

    std::array<std::unique_ptr<quorvane_engines::EngineAdapter>, kNumEngines> adapters;
    std::array<std::array<std::atomic<float>*, 3>, kNumEngines> knobValues {};
    std::array<std::atomic<float>*, kNumEngines> engagedValues {};
    std::array<std::atomic<float>*, kNumEngines> positionValues {};
    std::atomic<float>* masterValue = nullptr;
    float masterGain = 1.0f;
    OutputLimiter limiter;
    std::array<EngineFade, kNumEngines> fades {};
    juce::AudioBuffer<float> dryCopy;
    juce::AudioBuffer<float> engineOut;
    juce::AudioBuffer<float> engineFeed;

    double sampleRate = 48000.0;
    int blockSize = 512;
    ChainSwitch chainSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardProcessor)
};
