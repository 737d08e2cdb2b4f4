#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// The built bundle, loaded through JUCE's own VST3 hosting: the code real hosts use.
juce::File bundle()
{
    // QUORVANE_VST3_BINARY is <bundle>/Contents/x86_64-linux/Quorvane.so
    return juce::File(QUORVANE_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

class Vst3Host : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bundle().isDirectory()) << bundle().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundle().getFullPathName());
        ASSERT_EQ(found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription(description, 48000.0, 512, error);
        EXPECT_NE(instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

TEST_F(Vst3Host, ModuleCarriesTheProductIdentity)
{
    EXPECT_EQ(description.name, "Quorvane");
    EXPECT_EQ(description.manufacturerName, "Tovrel Quorvane");
    EXPECT_EQ(description.version, QUORVANE_VERSION);
    EXPECT_TRUE(description.category.contains("Fx")) << description.category;
    EXPECT_FALSE(description.isInstrument);

    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getName(), "Quorvane");
    EXPECT_NEAR(instance->getTailLengthSeconds(), 4.0, 1e-9);
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    // JUCE's wrapper publishes no program list for a single program.
    EXPECT_LE(instance->getNumPrograms(), 1);

    int boardParameters = 0;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter()) // the wrapper adds the host's bypass
            ++boardParameters;
    EXPECT_EQ(boardParameters, 41);
}

TEST_F(Vst3Host, MonoOrStereoInputWithStereoOutput)
{
    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(instance->setBusesLayout(layout));
    EXPECT_EQ(instance->getTotalNumInputChannels(), 1);

    layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE(instance->setBusesLayout(layout));
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
}

TEST_F(Vst3Host, ProcessesAHundredBlocksWithFiniteOutput)
{
    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);
    instance->setPlayConfigDetails(2, 2, 48000.0, 512);
    instance->prepareToPlay(48000.0, 512);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 100; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, noise(random));
        instance->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << block << " " << ch << " " << i;
    }
    instance->releaseResources();
}

TEST_F(Vst3Host, StateSavedThroughTheHostRestoresTheParameters)
{
    auto original = instantiate();
    ASSERT_NE(original, nullptr);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (auto* parameter : original->getParameters())
        parameter->setValueNotifyingHost(uniform(random));

    juce::MemoryBlock state;
    original->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = instantiate();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // The host hears back exactly the state it stored.
    juce::MemoryBlock again;
    restored->getStateInformation(again);
    EXPECT_EQ(again, state);

    // And the restored values are those it set, up to the parameter's own quantisation
    // (knobs step 0.001, master 0.1 dB of 36, switches and positions snap).
    const auto& before = original->getParameters();
    const auto& after = restored->getParameters();
    ASSERT_EQ(before.size(), after.size());
    for (int i = 0; i < before.size(); ++i)
    {
        if (before[i] == original->getBypassParameter())
            continue;
        const int steps = before[i]->getNumSteps();
        const double tolerance = steps >= 2 && steps <= 100 ? 0.5 / (steps - 1) : 0.05 / 36.0 + 1e-6;
        EXPECT_NEAR(after[i]->getValue(), before[i]->getValue(), tolerance) << before[i]->getName(100);
    }
}
} // namespace
