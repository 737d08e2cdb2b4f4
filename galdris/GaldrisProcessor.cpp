#include "galdris/GaldrisProcessor.h"

#include "galdris_ui/Face.h"

namespace galdris
{
namespace
{
bool wrapperReportsLatency(juce::AudioProcessor::WrapperType type)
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

juce::AudioProcessorValueTreeState::ParameterLayout GaldrisProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout result;
    result.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "engaged", 1 },
                                                          "Engaged", true));
    return result;
}

GaldrisProcessor::GaldrisProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMS", layout())
{
    engagedValue = parameters.getRawParameterValue("engaged");
    ready = true;
}

GaldrisProcessor::~GaldrisProcessor() = default;

void GaldrisProcessor::prepareToPlay(double, int)
{
    const juce::ScopedLock lock(getCallbackLock());
}

void GaldrisProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Passes the audio through until the signal engine plays captures.
    hostBypassed.store(false, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* GaldrisProcessor::createEditor()
{
    return new galdris_ui::Face(*this, galdris_ui::Skin {});
}

void GaldrisProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    destination = storedState;
}

void GaldrisProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data != nullptr && sizeInBytes > 0)
        storedState.replaceAll(data, static_cast<size_t>(sizeInBytes));
    else
        storedState.reset();
}

bool GaldrisProcessor::isActive() const
{
    const float engaged = engagedValue != nullptr ? engagedValue->load() : 0.0f;
    return engaged > 0.5f && testCaptureLoaded.load();
}

bool GaldrisProcessor::isEngaged() const
{
    const float engaged = engagedValue != nullptr ? engagedValue->load() : 0.0f;
    return ready && engaged > 0.5f && ! hostBypassed.load(std::memory_order_relaxed);
}

bool GaldrisProcessor::reportsLatency() const
{
    if (hostLatency >= 0)
        return hostLatency != 0;
    return wrapperReportsLatency(wrapperType);
}

void GaldrisProcessor::updateLatency()
{
    // Until the latency plan arrives, only the test seam gives this processor a latency.
    const bool plays = testCaptureLoaded.load();
    const int latency = plays ? testLatency : 0;
    dryDelaySamples.store(plays ? testDryDelay : 0);
    if (getLatencySamples() != latency)
        setLatencySamples(latency);
}

void GaldrisProcessor::setTestCapture(bool loaded, int latencySamples, int dryDelay)
{
    testCaptureLoaded.store(loaded);
    testLatency = latencySamples;
    testDryDelay = dryDelay;
    updateLatency();
}
} // namespace galdris
