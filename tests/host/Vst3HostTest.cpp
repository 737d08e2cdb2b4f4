/*
 * Loads the built VST3 bundle through JUCE's hosting classes and checks it as a host sees it:
 * identity, channel layouts, audio output and saved state. The fixture scans the bundle once per
 * test and keeps its description, from which instantiate() makes as many instances as a test
 * needs. The state tests save from one instance and restore into a second. The last one also
 * unpacks the saved state layer by layer, edits the innermost XML and packs it up again in reverse
 * order.
 */
#include "tests/support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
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
    // A fatal failure here keeps the test body from running, so the tests can rely on a filled
    // description.
    void SetUp() override
    {
        ASSERT_TRUE(bundle().isDirectory()) << bundle().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundle().getFullPathName());
        ASSERT_EQ(found.size(), 1);
        description = *found[0];
    }

    // Returns null on failure after recording the error: ASSERT macros cannot be used in a
    // function that returns a value, so each caller asserts on the result.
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
    // The bypass is left out of the count because it belongs to the wrapper and not to the board.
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

    // Changes only the input bus in place; the output stays stereo from above.
    layout.inputBuses.getReference(0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE(instance->setBusesLayout(layout));
    EXPECT_EQ(instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ(instance->getTotalNumOutputChannels(), 2);
}

TEST_F(Vst3Host, ProcessesAHundredBlocksWithFiniteOutput)
{
    auto instance = instantiate();
    ASSERT_NE(instance, nullptr);
    // The layout and block size are set before prepareToPlay, and the blocks below match them: two
    // channels of 512 samples.
    instance->setPlayConfigDetails(2, 2, 48000.0, 512);
    instance->prepareToPlay(48000.0, 512);

    // A fixed seed, so a failure comes back with the same samples.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 100; ++block)
    {
        // Refilled for each block, since processBlock writes its output over the input.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(ch, i, noise(random));
        instance->processBlock(buffer, midi);
        // Checked after every block, so the message names the first block, channel and sample that
        // went wrong.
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
    // Values are normalised, and the random ones usually fall between a parameter's steps, which
    // is why the comparison below needs a tolerance.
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
    // Parameters are paired by index, which relies on both instances listing them in the same
    // order.
    for (int i = 0; i < before.size(); ++i)
    {
        if (before[i] == original->getBypassParameter())
            continue;
        const int steps = before[i]->getNumSteps();
        // Half a step for parameters with 2 to 100 steps: a switch with 2 allows 0.5, one with 5
        // allows 0.5 / 4 = 0.125. The others get half of 0.1 dB over 36, about 0.0014, which also
        // covers knobs that step by 0.001.
        const double tolerance = steps >= 2 && steps <= 100 ? 0.5 / (steps - 1) : 0.05 / 36.0 + 1e-6;
        EXPECT_NEAR(after[i]->getValue(), before[i]->getValue(), tolerance) << before[i]->getName(100);
    }
}

// The host keeps the plug-in's own block base-64 encoded in "IComponent", followed by the
// wrapper's private data; the block itself is JUCE's XML container of the board's tree.
juce::MemoryBlock componentBlockOf(const juce::MemoryBlock& hostState)
{
    // Stays empty when the state is not the expected XML or has no "IComponent" entry.
    juce::MemoryBlock block;
    auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (head != nullptr && head->getChildByName("IComponent") != nullptr)
        block.fromBase64Encoding(head->getChildByName("IComponent")->getAllSubText());
    return block;
}

// Null when the block holds no readable XML, an empty block included, so callers check it before
// going on.
std::unique_ptr<juce::XmlElement> boardOf(const juce::MemoryBlock& hostState)
{
    const auto block = componentBlockOf(hostState);
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

// The host state with the board's tree replaced and the wrapper's private data kept.
juce::MemoryBlock withBoard(const juce::MemoryBlock& hostState, const juce::XmlElement& board)
{
    // Must hold at least JUCE's 8-byte header, as its second word is read below; the caller has
    // already parsed a board out of the same state.
    const auto old = componentBlockOf(hostState);
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary(board, component);
    const auto textLength = static_cast<size_t>(static_cast<const juce::uint32*>(old.getData())[1]);
    // JUCE's container is two 32-bit words, the text and a closing zero byte: 8 + length + 1. With
    // 500 bytes of text the private data starts at 509.
    const size_t tail = 9 + textLength;
    if (tail < old.getSize())
        component.append(static_cast<const char*>(old.getData()) + tail, old.getSize() - tail);
    auto head = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    auto* entry = head->getChildByName("IComponent");
    // The old text has to go first, or reading the entry back would join both encodings.
    entry->deleteAllTextElements();
    entry->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*head, result);
    return result;
}

// The amp-capture pedal's own block inside a board's tree, as XML.
std::unique_ptr<juce::XmlElement> pedalOf(const juce::XmlElement& board)
{
    // The pedal's state is a base-64 attribute holding a further XML container; a missing element
    // or undecodable text gives null.
    juce::MemoryBlock block;
    if (board.getChildByName("GALDRIS") == nullptr
        || ! block.fromBase64Encoding(board.getChildByName("GALDRIS")->getStringAttribute("state")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

TEST_F(Vst3Host, AStateWithACaptureAndACabinetPlaysThemAgainAndReturnsTheSameSlots)
{
    const auto folder = juce::File(quorvane_test::temporaryHome()).getChildFile("host-captures");
    folder.createDirectory();
    const auto capture = folder.getChildFile("identity44.nam");
    // One weight of 1.0 without bias passes the signal through unchanged. Its 44100 Hz rate
    // differs from the 48000 Hz the host runs at, as does the cabinet's.
    capture.replaceWithText(R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},)"
                            R"("weights":[1.0],"sample_rate":44100})");
    const auto cabinet = folder.getChildFile("cabinet44.wav");
    {
        // A single 0.5 at the start followed by silence: a response that only halves the level.
        juce::AudioBuffer<float> response(1, 64);
        response.clear();
        response.setSample(0, 0, 0.5f);
        juce::WavAudioFormat wav;
        // The writer owns the stream, and the end of this scope destroys it, so the file is
        // complete before the plug-in opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(cabinet), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
    }

    auto original = instantiate();
    ASSERT_NE(original, nullptr);
    original->setPlayConfigDetails(2, 2, 48000.0, 512);
    original->prepareToPlay(48000.0, 512);
    // Latency with nothing loaded, the baseline for the comparison further down.
    const int idleLatency = original->getLatencySamples();
    juce::MemoryBlock state;
    original->getStateInformation(state);

    // The same board state with the pedal pointed at the two files.
    auto board = boardOf(state);
    ASSERT_NE(board, nullptr);
    auto pedal = pedalOf(*board);
    ASSERT_NE(pedal, nullptr);
    pedal->setAttribute("ampPath", capture.getFullPathName());
    pedal->setAttribute("cabPath", cabinet.getFullPathName());
    // The pedal is switched on as well, so the restored board has it in use.
    for (auto* param : pedal->getChildWithTagNameIterator("PARAM"))
        if (param->getStringAttribute("id") == "engaged")
            param->setAttribute("value", 1.0);
    juce::MemoryBlock pedalBlock;
    juce::AudioProcessor::copyXmlToBinary(*pedal, pedalBlock);
    // Packed from the inside out: pedal XML to block, block to the board's attribute, then the
    // board into the host state.
    board->getChildByName("GALDRIS")->setAttribute("state", pedalBlock.toBase64Encoding());
    const auto playing = withBoard(state, *board);

    auto restored = instantiate();
    ASSERT_NE(restored, nullptr);
    restored->setPlayConfigDetails(2, 2, 48000.0, 512);
    restored->prepareToPlay(48000.0, 512);
    restored->setStateInformation(playing.getData(), static_cast<int>(playing.getSize()));
    // Lets messages pending after the restore run before the latency is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_GT(restored->getLatencySamples(), idleLatency) << "both models run behind rate converters";

    juce::MemoryBlock again;
    restored->getStateInformation(again);
    // Unpacks the state the second instance saved, to see that both paths made the whole round
    // trip.
    auto returnedBoard = boardOf(again);
    ASSERT_NE(returnedBoard, nullptr);
    auto returned = pedalOf(*returnedBoard);
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(returned->getStringAttribute("ampPath"), capture.getFullPathName());
    EXPECT_EQ(returned->getStringAttribute("cabPath"), cabinet.getFullPathName());
    EXPECT_EQ(returned->getStringAttribute("ampName"), "");
    restored->releaseResources();
    original->releaseResources();
}
} // namespace
