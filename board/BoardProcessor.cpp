#include "board/BoardProcessor.h"

#include "board_ui/BoardEditor.h"
#include "platform/AppData.h"

namespace
{
constexpr float kMasterLowest = -24.0f;

juce::String knobId(const EngineSpec& spec, int knob)
{
    return juce::String(spec.id) + "_k" + juce::String(knob);
}

// "DRIVE" -> "Drive": the first letter kept, the rest in lower case.
juce::String controlName(const char* label)
{
    const juce::String text(label);
    return text.substring(0, 1) + text.substring(1).toLowerCase();
}

bool isPluginWrapper(juce::AudioProcessor::WrapperType type)
{
    using W = juce::AudioProcessor::WrapperType;
    switch (type)
    {
        case W::wrapperType_VST:
        case W::wrapperType_VST3:
        case W::wrapperType_AudioUnit:
        case W::wrapperType_AudioUnitv3:
        case W::wrapperType_AAX:
        case W::wrapperType_LV2:
            return true;
        default:
            return false;
    }
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout BoardProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    const auto mixLaw = mixLawParameterIds();

    for (const auto& spec : kEngineSpecs)
    {
        for (int knob = 1; knob <= 3; ++knob)
        {
            const auto id = knobId(spec, knob);
            const float step = mixLaw.contains(id) ? 0.0005f : 0.001f;
            layout.add(std::make_unique<juce::AudioParameterFloat>(
                juce::ParameterID { id, 1 },
                juce::String(spec.displayName) + " " + controlName(spec.controlLabels[static_cast<size_t>(knob - 1)]),
                juce::NormalisableRange<float>(0.0f, 1.0f, step, 1.0f),
                spec.defaults[static_cast<size_t>(knob - 1)]));
        }
        layout.add(std::make_unique<juce::AudioParameterBool>(
            juce::ParameterID { juce::String(spec.id) + "_on", 1 },
            juce::String(spec.displayName) + " Engaged", false));
    }

    juce::StringArray names;
    for (const auto& spec : kEngineSpecs)
        names.add(spec.displayName);
    for (int position = 0; position < kNumEngines; ++position)
        layout.add(std::make_unique<juce::AudioParameterChoice>(
            juce::ParameterID { "pos" + juce::String(position), 1 },
            "Chain " + juce::String(position + 1), names, position));

    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { "master", 1 }, "Master",
        juce::NormalisableRange<float>(kMasterLowest, 12.0f, 0.1f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel("dB")
            .withStringFromValueFunction([](float value, int) {
                if (value <= kMasterLowest)
                    return juce::String("MUTE");
                return juce::String(value, 1) + " dB";
            })));
    return layout;
}

juce::StringArray BoardProcessor::mixLawParameterIds()
{
    juce::StringArray ids;
    for (const auto& spec : kEngineSpecs)
        if (juce::String(spec.id) == "selm")
            ids.add(knobId(spec, 3));
    return ids;
}

BoardProcessor::BoardProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMS", createLayout())
{
    for (int kind = 0; kind < kNumEngines; ++kind)
        adapters[static_cast<size_t>(kind)] = quorvane_engines::makeEngineAdapter(kind);

    for (int kind = 0; kind < kNumEngines; ++kind)
    {
        const auto& spec = kEngineSpecs[static_cast<size_t>(kind)];
        for (int knob = 1; knob <= 3; ++knob)
            knobValues[static_cast<size_t>(kind)][static_cast<size_t>(knob - 1)] =
                parameters.getRawParameterValue(knobId(spec, knob));
        engagedValues[static_cast<size_t>(kind)] =
            parameters.getRawParameterValue(juce::String(spec.id) + "_on");
        positionValues[static_cast<size_t>(kind)] =
            parameters.getRawParameterValue("pos" + juce::String(kind));
    }
    masterValue = parameters.getRawParameterValue("master");

    if (! parameters.state.hasProperty("pinned"))
        parameters.state.setProperty("pinned", "00000000", nullptr);

    galdrisProcessor = std::make_unique<galdris::GaldrisProcessor>();
    galdrisProcessor->addListener(this);

    inPluginHost = isPluginWrapper(wrapperType);
    galdrisProcessor->hostLatency = inPluginHost ? 1 : 0;
    galdrisProcessor->updateLatency();

    if (auto* engaged = galdrisProcessor->parameters.getParameter("engaged"))
        engaged->setValueNotifyingHost(0.0f);

    const auto tuning = getSettings().getValue("tunerTuning", "std");
    setTuningPreset(tuning == "dropD" ? 2 : tuning == "down1" ? 1 : 0);
}

BoardProcessor::~BoardProcessor()
{
    galdrisProcessor->removeListener(this);
}

void BoardProcessor::prepareToPlay(double rate, int maximumBlockSize)
{
    sampleRate = rate;
    blockSize = juce::jmax(64, maximumBlockSize);
    galdrisProcessor->setPlayConfigDetails(2, 2, rate, blockSize);
    galdrisProcessor->prepareToPlay(rate, blockSize);
    if (getLatencySamples() != galdrisProcessor->getLatencySamples())
        setLatencySamples(galdrisProcessor->getLatencySamples());
}

void BoardProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The board's audio road arrives with the engines; until then a mono input is simply
    // spread to both outputs.
    juce::ScopedNoDenormals noDenormals;
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* BoardProcessor::createEditor() { return new BoardEditor(*this); }

void BoardProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary(*xml, destination);
}

void BoardProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        if (xml->hasTagName(parameters.state.getType()))
            parameters.replaceState(juce::ValueTree::fromXml(*xml));
}

bool BoardProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void BoardProcessor::setBuiltInMic(bool isBuiltIn)
{
    builtInMic.store(isBuiltIn, std::memory_order_relaxed);
    if (! isBuiltIn)
        micOverride.store(false, std::memory_order_relaxed);
}

void BoardProcessor::setMicOverride(bool useAnyway)
{
    micOverride.store(useAnyway, std::memory_order_relaxed);
}

bool BoardProcessor::highGainActive() const
{
    const auto* dorne = engagedValues[kDorneKind];
    return (dorne != nullptr && dorne->load() > 0.5f) || galdrisProcessor->isActive();
}

bool BoardProcessor::isMicMuted() const
{
    if (! builtInMic.load(std::memory_order_relaxed) || micOverride.load(std::memory_order_relaxed))
        return false;
    return highGainActive();
}

juce::String BoardProcessor::highGainNames() const
{
    const auto* dorne = engagedValues[kDorneKind];
    const bool dorneActive = dorne != nullptr && dorne->load() > 0.5f;
    const bool galdrisActive = galdrisProcessor->isActive();
    if (dorneActive && galdrisActive)
        return "Dorne and Galdris";
    if (dorneActive)
        return "Dorne";
    if (galdrisActive)
        return "Galdris";
    return {};
}

void BoardProcessor::setTunerActive(bool active)
{
    if (active && ! tunerActive.load())
        tunerGeneration.fetch_add(1);
    tunerActive.store(active);
}

void BoardProcessor::setTuningPreset(int index)
{
    // The tuning table and its strings arrive with the tuner.
    tuningIndex = index;
}

juce::PropertiesFile& BoardProcessor::getSettings()
{
    if (settings == nullptr)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = 0;
        options.ignoreCaseOfKeyNames = false;
        options.processLock = nullptr;

        // With no usable application-data folder the file has no path: nothing is written.
        const auto base = platform::roamingAppDataFolder();
        const auto file = base == juce::File()
                              ? juce::File()
                              : base.getChildFile("Tovrel").getChildFile("Quorvane").getChildFile("board.settings");
        settings = std::make_unique<juce::PropertiesFile>(file, options);
    }
    return *settings;
}

void BoardProcessor::saveSetting(const juce::String& key, const juce::var& value)
{
    auto& file = getSettings();
    if (file.getFile() != juce::File())
        file.getFile().getParentDirectory().createDirectory();
    file.setValue(key, value);
}

void BoardProcessor::audioProcessorChanged(juce::AudioProcessor* source,
                                           const juce::AudioProcessorListener::ChangeDetails& details)
{
    if (source == galdrisProcessor.get() && details.latencyChanged
        && getLatencySamples() != galdrisProcessor->getLatencySamples())
        setLatencySamples(galdrisProcessor->getLatencySamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BoardProcessor(); }
