/*
 * Runs a board of eight pedals with a nested amp processor, and keeps its parameters, saved state,
 * tuner and settings. The constructor caches pointers to the raw parameter values, which the audio
 * code reads afresh for each block. prepareToPlay must come before processBlock: it sizes the
 * buffers, starts fades and gains at their targets and takes over the amp's latency. A block then
 * passes through input clean-up, tuner, pedals before and after the amp, the chain switch, master
 * gain, tuner mute and, standalone, a limiter.
 */
#include "board/BoardProcessor.h"

#include "board/MixLawMigration.h"
#include "board/TuningPreset.h"
#include "board_ui/BoardEditor.h"
#include "platform/files/AppData.h"
#include "platform/system/PluginHost.h"
#include "platform/text/XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The bottom of the master range stands for silence, not for -24 dB: masterTarget returns 0 here,
// while -23.9 dB still gives a gain of about 0.064.
constexpr float kMasterLowest = -24.0f;

// Knobs count from 1 in ids but from 0 in the arrays, so the third knob of "selm" is "selm_k3" and
// sits at index 2.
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

// The board's state nests three levels; a deeper one is not a board.
constexpr int maxStateDepth = 32;

// JUCE's base-64 form starts with the byte count, which its decoder allocates before reading
// anything: a count the text after the dot cannot hold (or a negative one) is refused.
bool holdsItsByteCount(const juce::String& encoded)
{
    const auto dot = encoded.indexOfChar('.');
    // At most ten digits may stand before the dot, which keeps the count well inside 64 bits.
    if (dot <= 0 || dot > 10 || ! encoded.substring(0, dot).containsOnly("0123456789"))
        return false;
    const auto count = encoded.substring(0, dot).getLargeIntValue();
    const auto digits = static_cast<juce::int64>(encoded.length() - dot - 1);
    // A digit carries 6 bits, so 4 digits hold 3 bytes and, with one spare for rounding, a count
    // up to 4 passes. "3.abcd" is accepted, "1000.abcd" refused.
    return count <= digits * 6 / 8 + 1;
}
} // namespace

// Runs in the constructor's initialiser list while the parameter tree is being made, so it must
// work from the constant tables and not from adapters or cached pointers. The ids made here are
// looked up again by the constructor and stored in saved states; changing one breaks both links.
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
    // The choice index is the engine kind, and position p defaults to kind p, so a new board plays
    // the pedals in table order.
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
            })
            // The displayed "MUTE" must parse back to the lowest position, not to 0 dB.
            .withValueFromStringFunction([](const juce::String& text) {
                if (text.trim().equalsIgnoreCase("MUTE"))
                    return kMasterLowest;
                return text.getFloatValue();
            })));
    return layout;
}

// The one list of knobs under the changed mix law: createLayout gives them a finer step, and
// setStateInformation passes them to the migration.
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

    // Looking parameters up by id compares strings, so it is done once here. An id that is not
    // found leaves a null pointer, for which the reading methods have a fallback.
    for (int kind = 0; kind < kNumEngines; ++kind)
    {
        const auto& spec = kEngineSpecs[static_cast<size_t>(kind)];
        for (int knob = 1; knob <= 3; ++knob)
            knobValues[static_cast<size_t>(kind)][static_cast<size_t>(knob - 1)] =
                parameters.getRawParameterValue(knobId(spec, knob));
        engagedValues[static_cast<size_t>(kind)] =
            parameters.getRawParameterValue(juce::String(spec.id) + "_on");
        // Here the loop variable counts chain positions, not engine kinds; the two ranges have the
        // same length.
        positionValues[static_cast<size_t>(kind)] =
            parameters.getRawParameterValue("pos" + juce::String(kind));
    }
    masterValue = parameters.getRawParameterValue("master");

    // One character per pedal, '1' for pinned. It lives in the parameter tree's state, so it is
    // saved and restored together with the parameters.
    if (! parameters.state.hasProperty("pinned"))
        parameters.state.setProperty("pinned", "00000000", nullptr);

    galdrisProcessor = std::make_unique<galdris::GaldrisProcessor>();
    galdrisProcessor->addListener(this);

    inPluginHost = platform::isPluginHostWrapper(wrapperType);
    // Set before updateLatency so that the amp works out its latency for the right kind of
    // wrapper. The same flag decides in processBlock whether the delay lines run.
    galdrisProcessor->hostLatency = inPluginHost ? 1 : 0;
    galdrisProcessor->updateLatency();

    if (auto* engaged = galdrisProcessor->parameters.getParameter("engaged"))
        engaged->setValueNotifyingHost(0.0f);

    tuner.setInTuneCents(1.0f);
    tuner.setReferenceA4(440.0f);

    const auto tuning = getSettings().getValue("tunerTuning", "std");
    setTuningPreset(tuning == "dropD" ? 2 : tuning == "down1" ? 1 : 0);
}

// The amp processor must not call back into a board that is being destroyed, so the listener goes
// first.
BoardProcessor::~BoardProcessor()
{
    galdrisProcessor->removeListener(this);
}

// Order matters here. Adapters are prepared, reset and then primed with the present knob values;
// the amp is prepared before its latency and dry delay are read, because those may depend on the
// rate; the delay lines start from the resulting numbers.
void BoardProcessor::prepareToPlay(double rate, int maximumBlockSize)
{
    sampleRate = rate;
    blockSize = juce::jmax(64, maximumBlockSize);

    for (auto& adapter : adapters)
        if (adapter != nullptr)
        {
            adapter->prepare(sampleRate, blockSize);
            adapter->reset();
        }
    for (int kind = 0; kind < kNumEngines; ++kind)
        if (auto& adapter = adapters[static_cast<size_t>(kind)])
        {
            const auto knobs = knobTargets(kind);
            quorvane_engines::primeEngine(*adapter, sampleRate, blockSize, knobs[0], knobs[1], knobs[2]);
        }

    // A rate of 0 or less prepares as 48 kHz would.
    const double r = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (int kind = 0; kind < kNumEngines; ++kind)
    {
        // At 48 kHz the step is 1 / 480, a 10 ms ramp, and the limits are 96000 and 960000
        // samples, or 2 s and 20 s. The position starts at its end point, so a pedal that is
        // already on does not fade in when playback starts.
        auto& fade = fades[static_cast<size_t>(kind)];
        fade.step = static_cast<float>(1.0 / std::max(r * 0.01, 1.0));
        fade.silentLimit = static_cast<std::int64_t>(std::llround(r * 2.0));
        fade.totalLimit = static_cast<std::int64_t>(std::llround(r * 20.0));
        fade.position = isEngaged(kind) ? 1.0f : 0.0f;
        fade.initialised = true;
        fade.drained = false;
        fade.silentCount = fade.totalCount = 0;
    }

    dryCopy.setSize(2, blockSize);
    engineFeed.setSize(2, blockSize);
    engineOut.setSize(2, blockSize);
    // A 4 ms ramp: 1 / 192 at 48 kHz. The inner maximum keeps the step at 1 or below at very low
    // rates.
    chainSwitch.stepSize = static_cast<float>(1.0 / std::max(r * 0.004, 1.0));
    masterGain = masterTarget();

    galdrisProcessor->setPlayConfigDetails(2, 2, rate, blockSize);
    galdrisProcessor->prepareToPlay(rate, blockSize);
    if (getLatencySamples() != galdrisProcessor->getLatencySamples())
        setLatencySamples(galdrisProcessor->getLatencySamples());

    chainDelay.prepare(rate);
    dryDelay.prepare(rate);
    const int d = std::clamp(galdrisProcessor->dryDelaySamples.load(), 0, DryDelay::kMaxDelay);
    chainDelay.startAt(d);
    dryDelay.startAt(d);
    chainDelayFeed.setSize(2, blockSize);
    bypassDelay.prepare(rate);
    // Uses the latency reported to the host, so it has to follow the setLatencySamples call above.
    bypassDelay.startAt(getLatencySamples());

    chainSwitch.rest(blockOrder(), galdrisProcessor->isActive());
    tuner.prepare(rate);
    tunerScratch.assign(static_cast<size_t>(blockSize), 0.0f);
    silence.assign(static_cast<size_t>(blockSize), 0.0f);
    tunerMuteGain = tunerActive.load() ? 0.0f : 1.0f;
}

// Processes in place. The input may be mono, but the buffer needs two channels because the output
// is stereo; smaller or empty buffers are left as they are.
void BoardProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n < 1 || buffer.getNumChannels() < 2)
        return;

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    // One NaN or infinity would stay in the feedback of filters and delays long after this block,
    // so such samples become silence before anything reads them.
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite(left[i]))
            left[i] = 0.0f;
        if (! std::isfinite(right[i]))
            right[i] = 0.0f;
    }

    const int inputs = std::clamp(getTotalNumInputChannels(), 1, 2);
    ensureScratch(n);

    // Comes before the microphone mute, so the tuner still hears a built-in microphone whose
    // signal is kept out of the pedals.
    if (tunerActive.load() && ! tunerScratch.empty())
        feedTuner(buffer, inputs, n);

    if (isMicMuted())
        buffer.clear();

    // Keeps the untouched input for the chain switch. With mono input the left channel is copied
    // to both sides, and the right channel of the buffer is filled from that copy, so the pedals
    // get valid stereo either way.
    float* dryL = dryCopy.getWritePointer(0);
    float* dryR = dryCopy.getWritePointer(1);
    std::memcpy(dryL, left, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(dryR, inputs == 2 ? right : left, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(right, dryR, sizeof(float) * static_cast<size_t>(n));

    const int d = std::clamp(galdrisProcessor->dryDelaySamples.load(std::memory_order_relaxed), 0,
                             DryDelay::kMaxDelay);
    if (inPluginHost)
    {
        dryDelay.setDelay(d);
        dryDelay.process(dryL, dryR, dryL, dryR, n);
    }

    chainSwitch.advance(blockOrder(), galdrisProcessor->isActive());

    // Both passes use the order and amp state that the switch holds now, not the parameters, so
    // one order applies to the whole block. The last member records which engines ran.
    PassContext context { chainSwitch.currentOrder, chainSwitch.currentAmp, left, right, n, {} };
    runChainPass(context, true);

    // With the amp out of the chain, the processed signal gets the same delay as the dry copy, so
    // the two stay aligned and the timing does not jump when the amp pedal is switched.
    if (inPluginHost)
    {
        chainDelay.setDelay(d);
        if (! context.amp)
        {
            chainDelay.process(left, right, left, right, n);
        }
        else
        {
            // Only keeps the line filled, so switching the amp pedal off continues seamlessly.
            chainDelayFeed.setSize(2, n, false, false, true);
            float* feedL = chainDelayFeed.getWritePointer(0);
            float* feedR = chainDelayFeed.getWritePointer(1);
            std::memcpy(feedL, left, sizeof(float) * static_cast<size_t>(n));
            std::memcpy(feedR, right, sizeof(float) * static_cast<size_t>(n));
            chainDelay.process(feedL, feedR, feedL, feedR, n);
        }
    }

    if (context.amp)
    {
        float* channels[] = { left, right };
        juce::AudioBuffer<float> ampBuffer(channels, 2, n);
        {
            // The board calls the amp directly, without a host wrapper that would take this lock,
            // so it takes the lock itself. Code that holds it elsewhere then does not overlap with
            // the amp's block.
            const juce::ScopedLock lock(galdrisProcessor->getCallbackLock());
            galdrisProcessor->processBlock(ampBuffer, noMidi);
        }
        runChainPass(context, false);
    }

    // An engine is left out when the order names another one twice: 0, 0, 2, 3, ... omits kind 1.
    // It is still drained here, so old sound does not wait inside it until it returns.
    for (int kind = 0; kind < kNumEngines; ++kind)
        if (! context.ran[static_cast<size_t>(kind)])
            processEngine(kind, left, right, n, false);

    // Precedes the master gain, so the dry signal that the switch may blend in follows the master
    // level too.
    chainSwitch.apply(left, right, dryL, dryR, n);

    // Skipped when the gain rests at exactly 1. Otherwise the gap to the target shrinks by 0.5%
    // per sample: from 1 down to the 0.0001 snap takes about 1840 samples, or 38 ms at 48 kHz.
    const float master = masterTarget();
    if (masterGain != master || master != 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            // The plain follower stalls a few 1e-6 short of its target in float and never
            // rests; snapping like the tuner mute lets it rest and skip the loop again.
            const float next = masterGain + (master - masterGain) * 0.005f;
            masterGain = (next == masterGain || std::abs(next - master) <= 0.0001f) ? master : next;
            left[i] *= masterGain;
            right[i] *= masterGain;
        }
    }

    const float tunerTarget = tunerActive.load() ? 0.0f : 1.0f;
    if (tunerMuteGain != tunerTarget || tunerTarget != 1.0f)
    {
        // A 5 ms time constant at whatever rate is set: at 48 kHz the factor is exp(-1 / 240),
        // about 0.996 per sample.
        const float c = std::exp(-1.0f / (static_cast<float>(std::max(sampleRate, 1.0)) * 0.005f));
        float gain = tunerMuteGain;
        for (int i = 0; i < n; ++i)
        {
            const float next = gain + (tunerTarget - gain) * (1.0f - c);
            gain = (next == gain || std::abs(next - tunerTarget) <= 0.0001f) ? tunerTarget : next;
            left[i] *= gain;
            right[i] *= gain;
        }
        tunerMuteGain = gain;
    }

    if (wrapperType == wrapperType_Standalone)
    {
        // The limiter is armed on the first block and again after a rate change, not in each
        // block.
        if (sampleRate != limiter.armedRate)
            limiter.arm(sampleRate);
        limiter.process(left, right, n);
    }
}

void BoardProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host hears the input, mono on both sides, delayed by the latency we report, so a
    // bypassed board stays in line with its delay compensation.
    const int n = buffer.getNumSamples();
    if (n < 1 || buffer.getNumChannels() < 2)
        return;
    if (getTotalNumInputChannels() < 2)
        buffer.copyFrom(1, 0, buffer, 0, 0, n);
    // Set for each block because audioProcessorChanged can alter the latency while the board is
    // bypassed.
    bypassDelay.setDelay(getLatencySamples());
    bypassDelay.process(buffer.getReadPointer(0), buffer.getReadPointer(1), buffer.getWritePointer(0),
                        buffer.getWritePointer(1), n);
}

// Walks the chain once and runs each kind at its first position only, since one adapter holds one
// pedal's state. With the amp on it is called twice: for the order 3, 0, 2, 1 the first pass plays
// 0, 1 and the second 3, 2, each keeping its relative order. With the amp off the first call plays
// the whole chain.
void BoardProcessor::runChainPass(PassContext& context, bool preAmp) noexcept
{
    std::array<bool, kNumEngines> seen {};
    for (int position = 0; position < kNumEngines; ++position)
    {
        const int kind = std::clamp(context.order[static_cast<size_t>(position)], 0, kNumEngines - 1);
        if (seen[static_cast<size_t>(kind)])
            continue;
        seen[static_cast<size_t>(kind)] = true;

        // With the amp pedal playing, the pre-amp pass runs only overdrive and fuzz.
        if (context.amp && (kind < 2) != preAmp)
            continue;

        processEngine(kind, context.left, context.right, context.n, true);
        context.ran[static_cast<size_t>(kind)] = true;
    }
}

// Passes the knobs on before either path, so a drained engine follows them too. In the chain, the
// fade handles both on and off pedals. Outside it, left and right stay untouched and the fade
// position is forced to 0, so the pedal starts from silence when it comes back.
void BoardProcessor::processEngine(int kind, float* left, float* right, int n, bool inChain) noexcept
{
    auto* adapter = adapters[static_cast<size_t>(kind)].get();
    if (adapter == nullptr)
        return;

    const bool on = isEngaged(kind);
    const auto knobs = knobTargets(kind);
    adapter->setControls(knobs[0], knobs[1], knobs[2]);

    auto& fade = fades[static_cast<size_t>(kind)];
    if (inChain)
    {
        fade.process(on, left, right, n, scratch(), *adapter);
        return;
    }
    if (n < 1)
        return;
    fade.initialised = true;
    fade.position = 0.0f;
    fade.drain(n, scratch(), *adapter);
}

ChainSwitch::Order BoardProcessor::blockOrder() const noexcept
{
    // Positions are separate parameters that setChainOrder writes one after another, so a block
    // can catch an order half written, with one kind twice and another missing. runChainPass and
    // the drain loop in processBlock cope with such an order.
    ChainSwitch::Order order {};
    for (int position = 0; position < kNumEngines; ++position)
    {
        const auto* value = positionValues[static_cast<size_t>(position)];
        const float v = value != nullptr ? value->load(std::memory_order_relaxed) : NAN;
        // A missing or NaN value keeps the position's own kind; clamp in float before the cast.
        order[static_cast<size_t>(position)] =
            std::isnan(v) ? position : static_cast<int>(std::clamp(v, 0.0f, 7.0f));
    }
    return order;
}

// Turns decibels into a linear factor: 0 dB gives 1, 12 dB about 3.98, and the lowest position
// exactly 0. A missing or NaN value plays at unity gain.
float BoardProcessor::masterTarget() const noexcept
{
    const float value = masterValue != nullptr ? masterValue->load(std::memory_order_relaxed) : NAN;
    if (std::isnan(value))
        return 1.0f;
    if (value <= kMasterLowest)
        return 0.0f;
    return std::pow(10.0f, value * 0.05f);
}

// NaN compares false, so an unreadable switch counts as off, as does a missing one.
bool BoardProcessor::isEngaged(int kind) const noexcept
{
    const auto* value = engagedValues[static_cast<size_t>(kind)];
    return value != nullptr && value->load(std::memory_order_relaxed) > 0.5f;
}

std::array<float, 3> BoardProcessor::knobTargets(int kind) const noexcept
{
    std::array<float, 3> knobs {};
    for (int knob = 0; knob < 3; ++knob)
    {
        const auto* value = knobValues[static_cast<size_t>(kind)][static_cast<size_t>(knob)];
        knobs[static_cast<size_t>(knob)] = value != nullptr
                                               ? value->load(std::memory_order_relaxed)
                                               : kEngineSpecs[static_cast<size_t>(kind)].defaults[static_cast<size_t>(knob)];
    }
    return knobs;
}

void BoardProcessor::feedTuner(const juce::AudioBuffer<float>& buffer, int inputs, int n) noexcept
{
    // setTunerActive only raises the counter; the detector is reset here, in the audio call, so
    // the reset cannot fall in the middle of a push.
    const int generation = tunerGeneration.load();
    if (generation != tunerGenerationSeen)
    {
        tunerGenerationSeen = generation;
        tuner.reset();
    }

    const float* left = buffer.getReadPointer(0);
    const float* right = buffer.getReadPointer(1);
    const int chunkLength = static_cast<int>(tunerScratch.size());
    // A block longer than the scratch is split: 1200 samples with room for 512 go in as 512, 512
    // and 176. The scratch must not be empty, or the loop would not advance; the caller checks
    // this.
    for (int start = 0; start < n; start += chunkLength)
    {
        const int count = std::min(chunkLength, n - start);
        for (int i = 0; i < count; ++i)
            tunerScratch[static_cast<size_t>(i)] =
                inputs == 2 ? (left[start + i] + right[start + i]) / 2.0f : left[start + i];
        tuner.push(tunerScratch.data(), count);
    }
}

void BoardProcessor::ensureScratch(int n)
{
    // Storage only grows; within the prepared block size nothing is allocated.
    dryCopy.setSize(2, n, false, false, true);
    engineOut.setSize(2, n, false, false, true);
    engineFeed.setSize(2, n, false, false, true);
}

// The pointers hold until ensureScratch enlarges a buffer, so they are fetched again for each
// engine. The silence buffer keeps its prepared length even when a longer block arrives, which is
// why its size is passed along.
EngineScratch BoardProcessor::scratch() noexcept
{
    return { engineFeed.getWritePointer(0), engineFeed.getWritePointer(1), engineOut.getWritePointer(0),
             engineOut.getWritePointer(1), silence.data(), static_cast<int>(silence.size()) };
}

// The new adapter is not prepared here; that happens in the next prepareToPlay.
void BoardProcessor::setAdapterForTesting(int kind, std::unique_ptr<quorvane_engines::EngineAdapter> adapter)
{
    adapters[static_cast<size_t>(kind)] = std::move(adapter);
}

juce::AudioProcessorEditor* BoardProcessor::createEditor() { return new BoardEditor(*this); }

void BoardProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    std::unique_ptr<juce::XmlElement> xml;
    {
        // The lock covers the copy of the tree, which setPinned and setStateInformation change
        // under the same lock. The amp's state is collected after it is released.
        const std::lock_guard<std::mutex> lock(stateLock);
        xml = parameters.copyState().createXml();
    }
    if (xml == nullptr)
        return;

    juce::MemoryBlock ampState;
    galdrisProcessor->getStateInformation(ampState);
    // JUCE's own MemoryBlock base-64 form (not RFC 4648): stored states depend on it.
    xml->createNewChildElement("GALDRIS")->setAttribute("state", ampState.toBase64Encoding());
    if (! mixLawParameterIds().isEmpty())
        xml->setAttribute("mixLawV2", "2");
    copyXmlToBinary(*xml, destination);
}

// Checks and repairs the XML completely before any live parameter changes; text that fails the
// first checks leaves the board as it was.
void BoardProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A host project is outside input: JUCE's parser must not see text it cannot survive.
    if (! platform::isReadableXmlState(data, sizeInBytes, maxStateDepth))
        return;
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName(parameters.state.getType()))
        return;

    juce::MemoryBlock ampState;
    bool ampStateDecoded = false;
    // The amp's element is taken out before the tree is built, otherwise it would become part of
    // the parameter state and be written again beside the new one on the next save.
    if (auto* galdris = xml->getChildByName("GALDRIS"))
    {
        const auto encoded = galdris->getStringAttribute("state");
        ampStateDecoded = holdsItsByteCount(encoded) && ampState.fromBase64Encoding(encoded);
        xml->removeChildElement(galdris, true);
    }

    // A value that is not a finite number is dropped: that parameter keeps its current value
    // (a PARAM missing from the tree would fall back to its default instead).
    juce::Array<juce::XmlElement*> unreadable;
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
    {
        const auto text = param->getStringAttribute("value").trim();
        // Text such as "nan", "inf" or "1e999" reads as non-finite and goes on to the replacement
        // below.
        if (std::isfinite(std::strtod(text.toRawUTF8(), nullptr)))
            continue;
        if (auto* current = parameters.getRawParameterValue(param->getStringAttribute("id")))
            param->setAttribute("value", static_cast<double>(current->load()));
        else
            unreadable.add(param);
    }
    // Removal waits until the loop above has finished, because taking out an element would disturb
    // the iteration over its siblings.
    for (auto* param : unreadable)
        xml->removeChildElement(param, true);

    // Works on the XML, so the parameters do not pass through values from the old law.
    migrateMixLaw(*xml, mixLawParameterIds());
    {
        const std::lock_guard<std::mutex> lock(stateLock);
        parameters.replaceState(juce::ValueTree::fromXml(*xml));
        // Refreshed under the same lock as the tree, so isPinned does not see the pins of the
        // previous state with the new one.
        pinned = parameters.state.getProperty("pinned", "00000000").toString();
    }

    // When the amp state is missing or could not be decoded, the amp keeps its present state while
    // the board's own parameters still load.
    if (ampStateDecoded && ampState.getSize() > 0)
        galdrisProcessor->setStateInformation(ampState.getData(), static_cast<int>(ampState.getSize()));
}

bool BoardProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

// Leaving the built-in microphone also withdraws the override, so coming back to it later mutes
// again until the user decides anew.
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

// Mutes only when three things meet: a built-in microphone, no override, and a high-gain pedal in
// use. It is evaluated per block, so switching that pedal off brings the input back.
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

void BoardProcessor::getChainOrder(int out[8]) const
{
    for (int position = 0; position < kNumEngines; ++position)
        out[position] = engineAtPosition(position);
}

// A position outside the chain is returned unchanged, so callers must not take the result as a
// valid kind without checking.
int BoardProcessor::engineAtPosition(int position) const
{
    if (position < 0 || position >= kNumEngines)
        return position;
    const auto* value = positionValues[static_cast<size_t>(position)];
    const float v = value != nullptr ? value->load() : NAN;
    return std::isnan(v) ? position : static_cast<int>(std::clamp(v, 0.0f, 7.0f));
}

// Choice parameters take a value from 0 to 1, so a kind is divided by the last index: kind 3
// becomes 3 / 7. The array must hold eight entries.
void BoardProcessor::setChainOrder(const int order[8])
{
    for (int position = 0; position < kNumEngines; ++position)
        if (auto* parameter = parameters.getParameter("pos" + juce::String(position)))
            parameter->setValueNotifyingHost(static_cast<float>(std::clamp(order[position], 0, 7)) / 7.0f);
}

bool BoardProcessor::isPinned(int kind) const
{
    const std::lock_guard<std::mutex> lock(stateLock);
    return kind >= 0 && kind < pinned.length() && pinned[kind] == '1';
}

void BoardProcessor::setPinned(int kind, bool on)
{
    if (kind < 0 || kind >= kNumEngines)
        return;
    const std::lock_guard<std::mutex> lock(stateLock);
    // Text from an older or shorter state is padded first, so the replacement below hits the right
    // character. Pinning kind 2 turns "00000000" into "00100000".
    auto text = parameters.state.getProperty("pinned", "00000000").toString();
    while (text.length() < kNumEngines)
        text << "0";
    text = text.substring(0, kind) + (on ? "1" : "0") + text.substring(kind + 1);
    pinned = text;
    parameters.state.setProperty("pinned", text, nullptr);
}

void BoardProcessor::setTunerActive(bool active)
{
    // The counter rises only on a change from off to on, and before the flag is set, so the first
    // block that sees the tuner active also sees that it must reset.
    if (active && ! tunerActive.load())
        tunerGeneration.fetch_add(1);
    tunerActive.exchange(active);
}

void BoardProcessor::setTuningPreset(int index)
{
    index = std::clamp(index, 0, 2);
    const int row = findTuningRow(index);
    if (row >= 0)
    {
        const auto& tuning = kTunings[static_cast<size_t>(row)];
        std::array<int, TunerDetector::maxStrings> highestFirst {};
        const int count = std::min<int>(tuning.stringCount, TunerDetector::maxStrings);
        // The table is read backwards: with six strings, entry 0 takes notes[5].
        for (int i = 0; i < count; ++i)
            highestFirst[static_cast<size_t>(i)] = tuning.notes[static_cast<size_t>(tuning.stringCount - 1 - i)];
        tuner.setStringNotes(highestFirst.data(), count);
    }
    // Written only on a change, so restoring the stored choice at start-up does not have to save
    // it again.
    if (index != tuningIndex)
        saveSetting("tunerTuning", kTuningChoices[static_cast<size_t>(index)]);
    tuningIndex = index;
}

TunerReading BoardProcessor::readTuner() const { return tuner.read(); }

// Opened on first use, which is in the constructor, and kept from then on. A saving delay of 0
// makes the file write on each change instead of waiting for a timer.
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
    // The folder has to exist before setValue, because that call already writes the file.
    if (file.getFile() != juce::File())
        file.getFile().getParentDirectory().createDirectory();
    file.setValue(key, value);
}

void BoardProcessor::audioProcessorChanged(juce::AudioProcessor* source,
                                           const juce::AudioProcessorListener::ChangeDetails& details)
{
    // The amp's latency can change during playback, for instance with its settings; the board
    // passes it on because the host sees only the board's figure.
    if (source == galdrisProcessor.get() && details.latencyChanged
        && getLatencySamples() != galdrisProcessor->getLatencySamples())
        setLatencySamples(galdrisProcessor->getLatencySamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new BoardProcessor(); }
