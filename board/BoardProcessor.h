#pragma once

#include "board/EngineSpec.h"
#include "engines/EngineAdapter.h"
#include "galdris/GaldrisProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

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
    using juce::AudioProcessor::processBlock;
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
    bool highGainActive() const;
    bool isMicMuted() const;
    juce::String highGainNames() const;

    // Tuner (message thread).
    void setTunerActive(bool active);
    void setTuningPreset(int index);

    // "board.settings", opened on first use (message thread).
    juce::PropertiesFile& getSettings();
    void saveSetting(const juce::String& key, const juce::var& value);

    bool isInPluginHost() const { return inPluginHost; }

    juce::AudioProcessorValueTreeState parameters;
    std::unique_ptr<galdris::GaldrisProcessor> galdrisProcessor;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor* source, const juce::AudioProcessorListener::ChangeDetails& details) override;

    bool inPluginHost = false;

    std::atomic<bool> tunerActive { false };
    std::atomic<bool> builtInMic { false };
    std::atomic<bool> micOverride { false };
    std::atomic<int> tunerGeneration { 0 };
    int tuningIndex = 0;
    std::unique_ptr<juce::PropertiesFile> settings;

    std::array<std::unique_ptr<quorvane_engines::EngineAdapter>, kNumEngines> adapters;
    std::array<std::array<std::atomic<float>*, 3>, kNumEngines> knobValues {};
    std::array<std::atomic<float>*, kNumEngines> engagedValues {};
    std::array<std::atomic<float>*, kNumEngines> positionValues {};
    std::atomic<float>* masterValue = nullptr;

    double sampleRate = 48000.0;
    int blockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoardProcessor)
};
