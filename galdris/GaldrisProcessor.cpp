/*
 * Plays the amp-capture pedal, keeps its reported latency current and has its two chains measured
 * in the background. Each block hands the parameters to the engine, renders in place and
 * crossfades with a dry copy while the pedal is switched or bypassed. A listened parameter raises
 * an asynchronous update; on the message thread this re-plans the latency and, for a chain switch,
 * queues a measurement on the aligner's thread. The result returns by a message callback and
 * reaches the engine as the pending measurement, under a lock. A generation number drops outdated
 * results, and a shared flag drops those that arrive after destruction.
 */
#include "galdris/GaldrisProcessor.h"

#include "galdris/dsp/MeasureChains.h"

#include "galdris_ui/Face.h"
#include "platform/system/PluginHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace galdris
{
namespace
{
// Shared by all processors of the process. The constructor takes its count with one atomic step,
// so two processors built at the same time still get different numbers and with them different
// seeds.
std::atomic<std::uint32_t> instanceCounter { 0 };

// The parameters whose changes the processor listens to; the first four change the chain.
constexpr const char* kListenedIds[] = { "cabon", "ampon", "amponb", "cabonb", "engaged", "second" };

// The leading decimal number of a text with an optional sign; 0 when there is none.
double leadingNumber(const juce::String& text)
{
    // Reading stops at the first character that does not fit, so units and percent signs need no
    // handling: "-12.5%" gives sign -1, then 1, 12 and 12 + 5 * 0.1, hence -12.5. A decimal comma
    // ends the number too: "0,7" reads as 0.
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
        sign = p.getAndAdvance() == '-' ? -1.0 : 1.0;
    double value = 0.0;
    while (p.isDigit())
        value = value * 10.0 + static_cast<double>(p.getAndAdvance() - '0');
    if (*p == '.')
    {
        ++p;
        for (double scale = 0.1; p.isDigit(); scale *= 0.1)
            value += static_cast<double>(p.getAndAdvance() - '0') * scale;
    }
    return sign * value;
}

// A linear range whose values land exactly on decimal steps: JUCE's own snapping works in
// single precision and turns a default of 0.7 into 0.70000005.
juce::NormalisableRange<float> steppedRange(float low, float high, double step)
{
    // Counts whole steps from the start in double precision and turns to float once, at the end.
    // With a step of 0.001, 0.7f divides to about 699.99999, rounds to 700 and comes back as 0.7,
    // whose nearest float is the default itself. The clamp catches a last step that would land
    // beyond the end when the range is no whole number of steps.
    auto snap = [step](float start, float end, float v)
    {
        const double snapped = start + std::round((static_cast<double>(v) - start) / step) * step;
        return std::clamp(static_cast<float>(snapped), start, end);
    };
    // The range gets its own conversions in both directions, and the one from a proportion snaps
    // as well: 0.5 on a range of 4 to 30 gives 17. The other divides by end - start, so low and
    // high must differ.
    juce::NormalisableRange<float> range(
        low, high,
        [snap](float start, float end, float proportion)
        { return snap(start, end, static_cast<float>(start + (static_cast<double>(end) - start) * proportion)); },
        [](float start, float end, float v) { return (v - start) / (end - start); }, snap);
    // The constructor that takes functions leaves the interval at zero, so it is set by hand for
    // code that asks the range for its step size.
    range.interval = static_cast<float>(step);
    return range;
}

// Shows and reads percent; typed values are clamped to low..high.
std::unique_ptr<juce::AudioParameterFloat> percentParameter(const char* id, const char* name, float low,
                                                            float high, double step)
{
    // The parameter holds a fraction and only its text is in percent: 0.25 shows as "25%", and a
    // typed "25" is divided back to 0.25. The text has whole percents, so with a step of 0.001 a
    // value of 0.254 also shows as "25%". A typed "150" ends at a high of 1.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction([](float v, int)
                                                       { return juce::String(juce::roundToInt(v * 100.0f)) + "%"; })
                          .withValueFromStringFunction(
                              [low, high](const juce::String& text)
                              { return std::clamp(static_cast<float>(leadingNumber(text) / 100.0), low, high); });
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 1 }, name,
                                                       steppedRange(low, high, step), 0.0f,
                                                       attributes);
}

std::unique_ptr<juce::AudioParameterFloat> floatParameter(const char* id, const char* name, float low, float high,
                                                          double step, float initial, const char* unit = "")
{
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { id, 1 }, name,
                                                       steppedRange(low, high, step), initial,
                                                       juce::AudioParameterFloatAttributes().withLabel(unit));
}

std::unique_ptr<juce::AudioParameterBool> boolParameter(const char* id, const char* name, bool initial)
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 1 }, name, initial);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter(const char* id, const char* name,
                                                            const juce::StringArray& choices, int initial)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 1 }, name, choices, initial);
}

// A value this close to the parameter's default reads as the default itself.
float snapped(float value, float target)
{
    // The tolerance is far below the 0.01 step of the parameters read through this, so it takes up
    // rounding errors without swallowing a neighbouring step: 1.2001 is a full step's hundredth
    // away from 1.2, while 1.21 stays 1.21.
    return std::abs(value - target) < 0.0001f ? target : value;
}

juce::String instanceIdentifier()
{
    return juce::Uuid().toString().toLowerCase();
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout GaldrisProcessor::layout()
{
    // A choice parameter holds its index as its value, so the order of the names matters:
    // readParams and secondMode tell "Two amps" by 1 and "Two players" by 2. The defaults of time,
    // feel, tune, attack, hand, pickup and levelb are repeated in readParams as snapping targets
    // and have to change together with these.
    juce::AudioProcessorValueTreeState::ParameterLayout result;
    result.add(floatParameter("input", "Input", 0.0f, 1.0f, 0.001, 0.5f),
               floatParameter("output", "Output", 0.0f, 1.0f, 0.001, 0.5f),
               floatParameter("mix", "Mix", 0.0f, 1.0f, 0.001, 1.0f),
               boolParameter("engaged", "Engaged", true),
               choiceParameter("gate", "Gate", { "Off", "Soft", "Tight" }, 1),
               boolParameter("normalise", "Level match", true),
               boolParameter("cabon", "Cabinet", true),
               boolParameter("ampon", "Amp", true),
               choiceParameter("second", "Second", { "One amp", "Two amps", "Two players" }, 0),
               floatParameter("spread", "Spread", 0.0f, 1.0f, 0.001, 0.7f),
               floatParameter("time", "Time", 4.0f, 30.0f, 0.01, 8.0f, "ms"),
               floatParameter("feel", "Feel", 0.0f, 20.0f, 0.01, 4.0f, "ms"),
               floatParameter("tune", "Tune", 0.0f, 20.0f, 0.01, 5.0f, "cents"),
               floatParameter("attack", "Attack", 0.0f, 6.0f, 0.01, 1.2f, "dB"),
               floatParameter("hand", "Hand", -12.0f, 12.0f, 0.01, 0.0f, "dB"),
               percentParameter("pickup", "Pickup", -1.0f, 1.0f, 0.01),
               floatParameter("levelb", "Second level", -12.0f, 12.0f, 0.01, 0.0f, "dB"));
    result.add(percentParameter("auto", "Auto", 0.0f, 1.0f, 0.001),
               boolParameter("amponb", "Second amp", true),
               boolParameter("cabonb", "Second cabinet", true));
    return result;
}

std::uint32_t GaldrisProcessor::seedForInstance(std::uint32_t c)
{
    // Unsigned arithmetic wraps around instead of overflowing. The factor is odd, so different
    // counts give different sums even after wrapping; neighbouring processors lie 7919 apart. A
    // sum of zero is replaced by 1, so the seed is never zero.
    const std::uint32_t seed = c * 7919u + 20260925u;
    return seed == 0 ? 1u : seed;
}

std::uint32_t GaldrisProcessor::instancesConstructed()
{
    return instanceCounter.load();
}

GaldrisProcessor::GaldrisProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "PARAMS", layout())
{
    // The pointers are looked up once here, so the audio thread reads plain atomics and does no
    // search by name. An id that the tree does not know yields null, which raw() reads as 0.
    auto& p = rawParams;
    for (auto [id, slot] : { std::pair { "input", &p.input }, { "output", &p.output }, { "mix", &p.mix },
                             { "engaged", &p.engaged }, { "gate", &p.gate }, { "normalise", &p.normalise },
                             { "cabon", &p.cabon }, { "ampon", &p.ampon }, { "second", &p.second },
                             { "spread", &p.spread }, { "time", &p.time }, { "feel", &p.feel },
                             { "tune", &p.tune }, { "attack", &p.attack }, { "hand", &p.hand },
                             { "pickup", &p.pickup }, { "levelb", &p.levelb }, { "auto", &p.autoAmount },
                             { "amponb", &p.amponb }, { "cabonb", &p.cabonb } })
        *slot = parameters.getRawParameterValue(id);

    // The library folder as a full path; the presets file and the previews lie beside it.
    auto folder = Library::defaultFolder();
    if (! folder.empty())
    {
        // The overload with an error code does not throw; when the path cannot be made absolute,
        // the folder stays as it was.
        std::error_code error;
        if (auto full = std::filesystem::absolute(folder, error); ! error)
            folder = full;
    }
    library = Library(utf8FromPath(folder));
    const auto besideLibrary = library.folder().empty() ? std::filesystem::path() : library.folder().parent_path();

    // The environment variable takes precedence over the file beside the library. A relative value
    // is resolved against the working directory, an absolute one is used as it is. With neither a
    // variable nor a library folder, presets.file is left untouched.
    const auto chosenPresets = juce::SystemStats::getEnvironmentVariable("TOVREL_GALDRIS_PRESETS", {});
    if (chosenPresets.isNotEmpty())
        presets.file = juce::File::getCurrentWorkingDirectory().getChildFile(chosenPresets);
    else if (! besideLibrary.empty())
        presets.file = juce::File(juce::String::fromUTF8(utf8FromPath(besideLibrary / "Presets.xml").c_str()));
    presets.load();

    previews = PreviewStore(besideLibrary, instanceIdentifier().toStdString());

    for (const char* id : kListenedIds)
        if (parameters.getParameter(id) != nullptr)
            parameters.addParameterListener(id, this);

    // fetch_add returns the count before the increase, so the first processor of the process gets
    // the seed for 0.
    engine.rig.seed = seedForInstance(instanceCounter.fetch_add(1));

    previews.purgeStale();

    if (const char* dump = std::getenv("TOVREL_DUMP_PARAMS"); dump != nullptr)
        dumpParameters(juce::String::fromUTF8(dump));

    // Set last, because processBlock passes only dry sound until it sees this flag. Its acquiring
    // read pairs with this store, so a block that sees true also sees everything the constructor
    // wrote before.
    ready = true;
}

GaldrisProcessor::~GaldrisProcessor()
{
    // Listeners go first, so that no parameter change can trigger a new asynchronous update after
    // the pending one is cancelled below.
    for (const char* id : kListenedIds)
        if (parameters.getParameter(id) != nullptr)
            parameters.removeParameterListener(id, this);
    // Measurement callbacks still in the message queue hold their own share of this flag. They can
    // therefore read false even after the processor is gone, and return without touching it.
    alive->store(false);
    cancelPendingUpdate();
    stopTimer();
    // Running jobs are asked to stop and stop at their next check; nothing is killed.
    aligner.removeAllJobs();
    previews.removeAll();
}

void GaldrisProcessor::dumpParameters(const juce::String& target) const
{
    if (target.isEmpty())
        return;
    // Gives one line per parameter: its id, a tab, and 1 or 0 for whether it can be automated. A
    // parameter without an id keeps its line with an empty first column, so line numbers still
    // match parameter indices.
    juce::String text;
    for (const auto* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(parameter);
        text << (withId != nullptr ? withId->paramID : juce::String()) << "\t"
             << (parameter->isAutomatable() ? "1" : "0") << "\n";
    }
    text = text.replace("\n", "\r\n");

    // Written beside the target under a hidden name, then moved over it, so a reader never
    // sees half a file.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(target);
    const auto temporary = file.getSiblingFile("." + file.getFileName() + ".tmp");
    {
        // The block closes the stream before the move below, since some systems refuse to move a
        // file that is still open.
        juce::FileOutputStream out(temporary);
        if (! out.openedOk())
            return;
        // A JUCE file stream opens an existing file at its end. Going back to 0 and truncating
        // drops what an interrupted earlier dump may have left there.
        out.setPosition(0);
        out.truncate();
        const bool written = out.writeText(text, false, false, nullptr);
        out.flush();
        if (! written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return;
        }
    }
    if (! temporary.moveFileTo(file))
        temporary.deleteFile();
}

void GaldrisProcessor::prepareToPlay(double rate, int maximumBlockSize)
{
    {
        // Holding the callback lock keeps a block from running through the engine while it is
        // being prepared.
        const juce::ScopedLock lock(getCallbackLock());
        engine.prepare({ rate, maximumBlockSize });
    }
    engine.monoOutput.store(getTotalNumOutputChannels() == 1, std::memory_order_relaxed);
    // The order counts here: the latency plan reads the engine's sample rate and the mono flag set
    // above, and it writes dryDelaySamples, which the dry delay starts from further down.
    updateLatency();
    sampleRate = rate;
    // Zero stands for "no block yet", so the gap rule leaves the first block after preparing
    // alone.
    lastBlockEnd = 0;
    outputPeak = 0.0f;

    dryCopy.setSize(2, std::max(maximumBlockSize, 1));
    dryCopy.clear();
    dryDelay.prepare(rate);
    dryDelay.startAt(dryDelaySamples.load());
    // The share of the remaining distance that the fade covers per sample, for a time constant of
    // 5 ms. At 48 kHz that is 1 - exp(-1/240), about 0.0042, and after 240 samples the fade has
    // come about 63 percent of the way.
    engageStep = 1.0f - std::exp(-1.0f / (static_cast<float>(rate) * 0.005f));
    // The pedal starts fully in its present state, without a fade.
    engageMix = raw(rawParams.engaged) > 0.5f ? 1.0f : 0.0f;
}

bool GaldrisProcessor::restartsLevelMatch(const GaldrisEngine::Params& before, const GaldrisEngine::Params& after)
{
    return before.input != after.input || before.normalise != after.normalise || before.cabon != after.cabon
        || before.ampon != after.ampon || before.amponb != after.amponb || before.cabonb != after.cabonb;
}

bool GaldrisProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    // Mono in with stereo out is accepted, stereo in with mono out is refused: the input may be
    // narrower than the output but not wider.
    const auto out = layout.getMainOutputChannelSet();
    const auto in = layout.getMainInputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return in == out || in == juce::AudioChannelSet::mono();
}

// Called by processBlock in two cases: ahead of rendering when the gap rule applies, and after a
// block in which the pedal was fully faded out and the engine did not run.
void GaldrisProcessor::clearEngineRunning() noexcept
{
    engine.first.running = false;
    engine.second.running = false;
    engine.third.running = false;
    engine.handRefOn = false;
    engine.processedOnce = false;
}

void GaldrisProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flush-to-zero and denormals-are-zero for the whole call; restored on every way out.
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (! ready.load(std::memory_order_acquire))
    {
        // Outputs without an input of their own may hold leftovers of the host, so they are
        // silenced: with mono in and stereo out, channel 1 is cleared.
        const int ins = getTotalNumInputChannels();
        if (ins >= 1)
            for (int ch = ins; ch < std::min(getTotalNumOutputChannels(), channels); ++ch)
                buffer.clear(ch, 0, n);
        if (reportsLatency() && channels >= 1 && n >= 1)
        {
            float* left = buffer.getWritePointer(0);
            float* right = channels > 1 ? buffer.getWritePointer(1) : left;
            dryDelay.setDelay(dryDelaySamples.load(std::memory_order_relaxed));
            dryDelay.process(left, right, left, right, n);
        }
        return;
    }

    if (n <= 0 || channels <= 0)
        return;

    if (testCaptureLoaded.load(std::memory_order_relaxed) && ! engine.first.holdsAmp())
    {
        // The test seam's stand-in capture plays nothing: the block passes through.
        if (! inBypassCall.load(std::memory_order_relaxed))
            hostBypassed.store(false, std::memory_order_relaxed);
        return;
    }

    // Input and output are the same memory, so the dry signal has to be saved before the engine
    // writes. With one channel the right pointers equal the left ones; the later tests for outR !=
    // outL keep the fade from being applied twice to the same samples.
    float* outL = buffer.getWritePointer(0);
    float* outR = channels > 1 ? buffer.getWritePointer(1) : outL;
    const float* inL = outL;
    const float* inR = outR;

    // Infinities and NaNs (all exponent bits set) become silence before anything reads them.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = buffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            // Testing the bits also works under compiler settings that assume NaNs never occur and
            // drop ordinary checks. Infinity is 0x7f800000 and matches the mask in full; 1.0 is
            // 0x3f800000 and does not. The memcpy reads the float's bits without breaking the
            // aliasing rules.
            std::uint32_t bits;
            std::memcpy(&bits, &x[i], sizeof bits);
            if ((bits & 0x7f800000u) == 0x7f800000u)
                x[i] = 0.0f;
        }
    }

    // Gap rule: a block that follows its predecessor by more than three block durations plus
    // 20 ms comes after a pause; the engine then takes pending changes over at once.
    const std::int64_t now = clock();
    if (const std::int64_t last = lastBlockEnd.load(std::memory_order_relaxed); last != 0)
    {
        // For 480 samples at 48 kHz a block lasts 10 ms, so the limit is 3 * 10 + 20 = 50 ms. It
        // is measured from the end of the last block to the start of this one.
        const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        const double blockNanos = static_cast<double>(n) * 1.0e9 / rate;
        if (static_cast<double>(now - last) > 3.0 * blockNanos + 20.0e6)
            clearEngineRunning();
    }

    // The comparison needs the previous block's record, so it has to happen before engine.params
    // is overwritten below.
    auto p = readParams();
    if (restartsLevelMatch(engine.params, p))
        engine.restartLevelMatch(true);
    p.spread = std::clamp(p.spread, 0.0f, 1.0f);
    p.levelb = std::clamp(p.levelb, -24.0f, 24.0f);
    engine.params = p;
    engine.applyParams();

    auto& rig = engine.rig;
    rig.time = p.time;
    rig.feel = p.feel;
    rig.tune = p.tune;
    rig.attack = p.attack;
    rig.autoAmount = std::clamp(p.autoAmount, 0.0f, 1.0f);
    rig.hand = p.hand;
    rig.pickup = p.pickup;
    rig.updateHandPickup();

    const bool bypassCall = inBypassCall.load(std::memory_order_relaxed);
    if (! bypassCall)
        hostBypassed.store(false, std::memory_order_relaxed);
    // A bypass call fades just like switching the pedal off, without changing the parameter.
    const float target = raw(rawParams.engaged) > 0.5f && ! bypassCall ? 1.0f : 0.0f;

    if (n > dryCopy.getNumSamples())
        dryCopy.setSize(2, n, false, false, true); // the only allocation: a block longer than any before
    float* dryL = dryCopy.getWritePointer(0);
    float* dryR = dryCopy.getWritePointer(1);

    // When latency is reported, the delay line is fed on every block, also while the pedal is
    // fully on, so it holds an unbroken history when a fade to dry begins.
    const bool delayedDry = reportsLatency();
    if (delayedDry)
    {
        dryDelay.setDelay(dryDelaySamples.load(std::memory_order_relaxed));
        dryDelay.process(inL, inR, dryL, dryR, n);
    }

    // The engine keeps running after switching off until the fade has nearly died away. From 1
    // down to 0.0001 takes about 9.2 time constants, or 46 ms, and the test is made once per
    // block.
    if (target == 1.0f || engageMix > 0.0001f)
    {
        if (! delayedDry)
        {
            std::memcpy(dryL, inL, sizeof(float) * static_cast<size_t>(n));
            std::memcpy(dryR, inR, sizeof(float) * static_cast<size_t>(n));
        }
        engine.process(inL, inR, outL, outR, n);
        for (int i = 0; i < n; ++i)
        {
            // One fade value serves both channels and moves once per sample. At 1 the engine's
            // signal remains, at 0 the dry one; dry 0.2 and engine 0.6 at a quarter give 0.3.
            engageMix += (target - engageMix) * engageStep;
            outL[i] = dryL[i] + (outL[i] - dryL[i]) * engageMix;
            if (outR != outL)
                outR[i] = dryR[i] + (outR[i] - dryR[i]) * engageMix;
        }
    }
    else
    {
        // Without reported latency there is nothing to copy: the buffer still holds its input,
        // which is the dry signal.
        if (delayedDry)
        {
            std::memcpy(outL, dryL, sizeof(float) * static_cast<size_t>(n));
            if (outR != outL)
                std::memcpy(outR, dryR, sizeof(float) * static_cast<size_t>(n));
        }
        engageMix = 0.0f;
        clearEngineRunning();
    }

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max({ peak, std::abs(outL[i]), std::abs(outR[i]) });
    // Scales the decay to the block length, so the meter falls equally fast at every block size:
    // 480 samples at 48 kHz keep about 82 percent. The added 1 keeps the divisor above zero. A
    // louder new peak replaces the decayed one at once.
    const float decay = std::exp(-static_cast<float>(n) / (static_cast<float>(sampleRate) * 0.05f + 1.0f));
    outputPeak.store(std::max(outputPeak.load(std::memory_order_relaxed) * decay, peak), std::memory_order_relaxed);

    // The early returns above do not get here, so blocks passed through by them count as part of a
    // pause.
    lastBlockEnd.store(clock(), std::memory_order_relaxed);
}

void GaldrisProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Both flags are set before the shared block code reads them. The first ends with this call,
    // while hostBypassed stays set until an ordinary block clears it, so isEngaged answers
    // correctly between blocks.
    inBypassCall.store(true, std::memory_order_relaxed);
    hostBypassed.store(true, std::memory_order_relaxed);
    processBlock(buffer, midi);
    inBypassCall.store(false, std::memory_order_relaxed);
}

juce::AudioProcessorEditor* GaldrisProcessor::createEditor()
{
    return new galdris_ui::Face(*this, galdris_ui::Skin {});
}

GaldrisEngine::Params GaldrisProcessor::readParams() const
{
    const auto& p = rawParams;
    // The engaged switch is not part of the record; processBlock reads it separately for the fade.
    GaldrisEngine::Params r;
    r.input = raw(p.input);
    r.output = raw(p.output);
    r.mix = raw(p.mix);
    r.normalise = raw(p.normalise) > 0.5f;
    r.cabon = raw(p.cabon) > 0.5f;
    r.ampon = raw(p.ampon) > 0.5f;
    r.gate = static_cast<int>(raw(p.gate));
    const long second = std::lround(raw(p.second));
    r.twoPlayers = second == 2;
    r.twoAmps = second == 1;
    r.spread = raw(p.spread);
    r.time = snapped(raw(p.time), 8.0f);
    r.feel = snapped(raw(p.feel), 4.0f);
    r.tune = snapped(raw(p.tune), 5.0f);
    r.attack = snapped(raw(p.attack), 1.2f);
    r.autoAmount = raw(p.autoAmount);
    r.hand = snapped(raw(p.hand), 0.0f);
    r.pickup = snapped(raw(p.pickup), 0.0f);
    r.levelb = snapped(raw(p.levelb), 0.0f);
    r.amponb = raw(p.amponb) > 0.5f;
    r.cabonb = raw(p.cabonb) > 0.5f;
    return r;
}

int GaldrisProcessor::secondMode() const
{
    if (engine.monoOutput.load(std::memory_order_relaxed))
        return 0;
    return static_cast<int>(std::clamp(std::lround(raw(rawParams.second)), 0L, 2L));
}

void GaldrisProcessor::parameterChanged(const juce::String& parameterID, float)
{
    // Any thread: only the atomic flag and the update trigger are touched.
    if (parameterID != "engaged" && parameterID != "second")
        chainChanged.exchange(1);
    // Several changes that arrive before the message thread gets to them are merged into one
    // handleAsyncUpdate. "engaged" and "second" leave the flag alone, so they re-plan the latency
    // without a new measurement.
    triggerAsyncUpdate();
}

void GaldrisProcessor::handleAsyncUpdate()
{
    // The flag is taken and cleared before the work starts, so a change that arrives meanwhile
    // sets it again and gets its own update.
    if (chainChanged.exchange(0) != 0)
        refreshMeasure();
    updateLatency();
}

void GaldrisProcessor::refreshMeasure()
{
    // Publishing the new number also makes older jobs on the aligner stop at their next check.
    const int g = ++measureGeneration;
    newestMeasure->store(g);
    if (slotPaths[0].isEmpty() || ! engine.second.holdsAmp())
    {
        applyMeasure(ChainMeasurement {});
        measured = false;
        stopTimer();
        updateLatency();
    }
    else
    {
        DualRig::ChainPaths first, second;
        chainPaths(first, second);
        const auto params = readParams();
        const double rate = engine.getSampleRate();
        auto history = takeCapturedAudio();
        // With enough recent playing the chains are measured twice: on that part first, for an
        // early result, then on the whole history as the follow-up. Otherwise there is a single
        // pass on the history, and if that is empty, on the test phrase.
        auto recent = recentAudio(history, 2.5, rate);
        if (! recent.empty())
            launchMeasure(g, std::move(first), std::move(second), params, rate, std::move(recent), std::move(history));
        else
            launchMeasure(g, std::move(first), std::move(second), params, rate, std::move(history), {});
    }
    ++changeCounter;
}

std::vector<float> GaldrisProcessor::takeCapturedAudio()
{
    // Sized and touched before the lock: the board's audio thread waits on it.
    std::vector<float> captured(engine.captureRing().size());
    {
        const juce::ScopedLock lock(getCallbackLock());
        engine.copyCapture(captured);
    }
    engine.keepIfPlayed(captured);
    return captured;
}

void GaldrisProcessor::chainPaths(DualRig::ChainPaths& first, DualRig::ChainPaths& second)
{
    first.ampPath = slotPaths[0].toStdString();
    first.cabPath = raw(rawParams.cabon) > 0.5f ? slotPaths[1].toStdString() : std::string();
    first.ampOff = ! (raw(rawParams.ampon) > 0.5f);
    // The real chain delays its signal while the amp is off; the rendered one must match.
    first.latency = first.ampOff ? latencyPlan(latencyInputs()).ampBypassDelay : 0;
    // Without a second amp the second chain plays the first one's captures, so it is rendered from
    // the same paths and switches.
    if (engine.secondAmpLoaded.load())
    {
        second.ampPath = slotPaths[2].toStdString();
        second.cabPath = raw(rawParams.cabonb) > 0.5f ? slotPaths[3].toStdString() : std::string();
        second.ampOff = ! (raw(rawParams.amponb) > 0.5f);
    }
    else
    {
        second.ampPath = first.ampPath;
        second.cabPath = first.cabPath;
        second.ampOff = first.ampOff;
    }
    // updateLatency gives a bypass delay to the first chain alone, so the rendered second chain
    // has none.
    second.latency = 0;
}

void GaldrisProcessor::launchMeasure(int generation, DualRig::ChainPaths first, DualRig::ChainPaths second,
                                     GaldrisEngine::Params params, double rate, std::vector<float> signal,
                                     std::vector<float> later)
{
    const int maxAlign = alignmentPair(latencyInputs());
    auto request = std::make_shared<MeasureRequest>();
    request->first = std::move(first);
    request->second = std::move(second);
    request->params = params;
    request->sampleRate = rate;
    // Copied before the later signal is added, so only the follow-up carries it and the running
    // job's request stays small. The job shares its request and signal by pointer, so copying the
    // job copies no samples.
    MeasureRequest followUp = *request;
    followUp.later = std::move(later);
    auto job = [request = std::shared_ptr<const MeasureRequest>(std::move(request)),
                signal = std::make_shared<const std::vector<float>>(std::move(signal)), maxAlign, generation,
                newest = newestMeasure](const std::atomic<bool>& stop)
    { return measureJob(*request, *signal, maxAlign, generation, *newest, stop); };
    launchMeasureJob(generation, std::move(job), std::move(followUp));
}

ChainMeasurement GaldrisProcessor::measureJob(const MeasureRequest& request, const std::vector<float>& signal,
                                              int maxAlign, int generation, const std::atomic<int>& newest,
                                              const std::atomic<bool>& stopRequested)
{
    // A superseded job's result would be dropped anyway.
    const MeasureStop stop = [&] { return stopRequested.load() || newest.load() != generation; };
    return measureChains(request.first, request.second, request.params, request.sampleRate, signal, maxAlign, stop);
}

void GaldrisProcessor::launchMeasureJob(int generation, MeasureJob job, MeasureRequest followUp)
{
    auto next = std::make_shared<MeasureRequest>(std::move(followUp));
    aligner.add(
        [this, generation, job = std::move(job), alive = alive, next](const std::atomic<bool>& stop)
        {
            auto result = job(stop);
            // The processor can go away while the job runs or while its result waits in the queue,
            // so the flag is checked here and again on the message thread.
            if (stop.load() || ! alive->load())
                return;
            juce::MessageManager::callAsync(
                [this, generation, result, alive, next]
                {
                    if (alive->load())
                        measureDone(generation, result, std::move(*next));
                });
        });
}

void GaldrisProcessor::measureDone(int generation, const ChainMeasurement& measurement, MeasureRequest followUp)
{
    if (! alive->load() || generation != measureGeneration)
        return;
    applyMeasure(measurement.valid ? measurement : ChainMeasurement {});
    // A failed measurement is no measurement, though on playing it is not retried every second.
    measured = measurement.valid && measurement.fromPlaying;
    // Until a result comes from real playing, the timer looks once a second whether enough has
    // been played.
    if (measurement.fromPlaying)
        stopTimer();
    else if (! isTimerRunning())
        startTimer(1000);
    updateLatency();
    ++changeCounter;
    if (! followUp.later.empty())
    {
        // The second pass keeps the generation of the first, so a newer request drops it as well.
        // It is launched with an empty later signal, which ends the sequence after two passes.
        auto later = std::move(followUp.later);
        launchMeasure(generation, std::move(followUp.first), std::move(followUp.second), followUp.params,
                      followUp.sampleRate, std::move(later), {});
    }
}

void GaldrisProcessor::applyMeasure(ChainMeasurement measurement)
{
    // latencyInputs takes the pending lock itself, so it is called before the lock is taken below.
    // It returns the lag stored so far, which the new one replaces before planning.
    auto inputs = latencyInputs();
    inputs.measuredLag = measurement.lag;
    const auto plan = latencyPlan(inputs);
    measurement.delayA = plan.firstChainDelay;
    measurement.delayB = plan.secondChainDelay;

    engine.lockPending();
    engine.pendingMeasurement = measurement;
    ++engine.measureGeneration; // the audio thread re-arms its level match
    engine.unlockPending();
    updateLatency();
}

void GaldrisProcessor::timerCallback()
{
    if (! takeCapturedAudio().empty())
    {
        stopTimer();
        refreshMeasure();
    }
}

bool GaldrisProcessor::isActive() const
{
    const bool holdsAmp = engine.first.holdsAmp() || testCaptureLoaded.load();
    return raw(rawParams.engaged) > 0.5f && holdsAmp;
}

bool GaldrisProcessor::isEngaged() const
{
    return ready.load() && raw(rawParams.engaged) > 0.5f && ! hostBypassed.load(std::memory_order_relaxed);
}

bool GaldrisProcessor::reportsLatency() const
{
    if (const int chosen = hostLatency.load(); chosen >= 0)
        return chosen != 0;
    return platform::isPluginHostWrapper(wrapperType);
}

LatencyInputs GaldrisProcessor::latencyInputs()
{
    // Only the message thread writes `current`, so these reads see its own last writes.
    auto latencyOf = [](const ModelGroup& group)
    {
        const Model* model = group.current.load();
        return model != nullptr ? static_cast<int>(model->latencySamples()) : 0;
    };
    LatencyInputs in;
    in.sampleRate = engine.getSampleRate();
    in.ampLatency = latencyOf(engine.first.amp);
    in.cabinetLatency = latencyOf(engine.first.cabinet);
    in.secondAmpLatency = latencyOf(engine.second.amp);
    in.secondCabinetLatency = latencyOf(engine.second.cabinet);
    in.reportsLatency = reportsLatency();
    in.secondAmpLoaded = engine.secondAmpLoaded.load();
    in.monoOutput = engine.monoOutput.load();
    engine.lockPending();
    in.measuredLag = engine.pendingMeasurement.lag;
    engine.unlockPending();
    // Asks secondMode instead of the raw choice, so a one-channel output is planned as one amp.
    in.twoAmps = secondMode() == 1;
    in.ampOn = raw(rawParams.ampon) > 0.5f;
    in.engaged = isEngaged();
    return in;
}

void GaldrisProcessor::updateLatency()
{
    const auto inputs = latencyInputs();
    auto plan = latencyPlan(inputs);
    if (testCaptureLoaded.load())
    {
        plan.latency = testLatency;
        plan.boardDryDelay = testDryDelay;
    }

    constexpr int maxChainDelay = GaldrisEngine::kRingMask;
    // Only the two delays are replaced; the rest of the measurement stays. The engine's generation
    // is not raised either, so a mere change of latency does not re-arm the level match.
    engine.lockPending();
    engine.pendingMeasurement.delayA = std::clamp(plan.firstChainDelay, 0, maxChainDelay);
    engine.pendingMeasurement.delayB = std::clamp(plan.secondChainDelay, 0, maxChainDelay);
    engine.unlockPending();

    // The engine's dry mix lines up with the whole first chain, cabinet included.
    engine.dryAlignDelay.store(std::clamp(inputs.ampLatency + inputs.cabinetLatency, 0,
                                          GaldrisEngine::kMaxDryAlignDelay));
    engine.dryAlignFixed.store(inputs.reportsLatency);
    engine.first.ampBypassDelay.store(std::max(0, plan.ampBypassDelay), std::memory_order_relaxed);

    // Stored before setLatencySamples, which notifies listeners from within the call; one that
    // reads the dry delay in response finds the new value.
    dryDelaySamples.store(plan.boardDryDelay);
    if (getLatencySamples() != plan.latency)
        setLatencySamples(plan.latency);
}

void GaldrisProcessor::setTestCapture(bool loaded, int latency, int dryPathDelay)
{
    // With true, 64 and 32, the processor reports 64 samples and delays its dry path by 32. After
    // unloading, both numbers are kept but ignored, and the plan's own values return.
    testCaptureLoaded.store(loaded);
    testLatency = latency;
    testDryDelay = dryPathDelay;
    updateLatency();
}
} // namespace galdris
