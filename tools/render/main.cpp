// quorvane-render IN.wav OUT.wav [--wrapper standalone|vst3|none] [--set id=value]...
//                 [--set galdris:id=value]... [--slot N=FILE]... [--block N]
// Runs a WAV file through a BoardProcessor offline and writes a stereo 32-bit float WAV.
// --slot loads FILE into the amp-capture pedal's slot N (0 amp, 1 cabinet, 2 second amp,
// 3 second cabinet) and engages the pedal; a "galdris:" setting is one of its parameters.
// Every refusal (command line, input file, slot file) is one line on stderr, exit status 2,
// and comes before anything is rendered or written.
#include "board/BoardProcessor.h"
#include "neural/dsp/WavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

// The caller owns the processor it gets back; both uses below put it straight into a unique_ptr.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
namespace text
{
constexpr const char* usage =
    "usage: quorvane-render IN.wav OUT.wav [--wrapper standalone|vst3|none] [--set id=value]... "
    "[--set galdris:id=value]... [--slot N=FILE]... [--block N]";
constexpr const char* purpose =
    "Runs a mono or stereo WAV file through the whole pedalboard offline and writes a stereo 32-bit float WAV.";
constexpr const char* options = "options:\n"
                                "  --wrapper standalone|vst3|none  the host the board believes it runs in (default standalone)\n"
                                "  --set ID=VALUE          sets a board parameter to VALUE, in the units listed below\n"
                                "  --set galdris:ID=VALUE  sets an amp-capture pedal parameter\n"
                                "  --slot N=FILE           loads FILE into the amp-capture pedal's slot N (0 amp, 1 cabinet,\n"
                                "                          2 second amp, 3 second cabinet) and engages the pedal\n"
                                "  --block N               samples per block, 1 to 8192 (default 512)\n"
                                "  --help                  prints this text\n"
                                "Exit status: 0 rendered, 2 refused before rendering, 1 the output could not be written.";
constexpr const char* boardHeading = "board parameters (id: range, default):";
constexpr const char* galdrisHeading = "amp-capture pedal parameters (id: range, default):";
constexpr const char* seeHelp = " Run quorvane-render --help for the options.";
constexpr const char* missingFiles = "give an input WAV and an output WAV.";
constexpr const char* unknownOption = "is not an option.";
constexpr const char* missingValue = "needs a value.";
constexpr const char* badWrapper = "--wrapper takes standalone, vst3 or none, not";
constexpr const char* badBlock = "--block takes a whole number of samples from 1 to 8192, not";
constexpr const char* badSet = "--set takes ID=VALUE, not";
constexpr const char* badSlot = "--slot takes N=FILE with N from 0 to 3, not";
constexpr const char* unknownId = "is not a parameter id. Run quorvane-render --help for the list.";
constexpr const char* notANumber = "is not a number.";
constexpr const char* outOfRange = "lies outside the parameter's range";
constexpr const char* noInput = "cannot find the input file";
constexpr const char* unreadableInput = "cannot read the input file";
constexpr const char* inputTooLong = "is too long to render in one piece.";
constexpr const char* noRate = "gives no sample rate.";
constexpr const char* noSlotFile = "cannot find the file";
constexpr const char* cannotWrite = "cannot write";
} // namespace text

constexpr int maxBlock = 8192;

int say(const juce::String& message, int status)
{
    std::fprintf(stderr, "quorvane-render: %s\n", message.toRawUTF8());
    return status;
}

// main returns this status as it is. resolve answers with a bool, so it drops the status with a
// comma operator and returns false.
int refuse(const juce::String& message) { return say(message, 2); }

juce::String quoted(const juce::String& s) { return "'" + s + "'"; }

// A plain decimal (sign, digits, point, exponent), so "abc", "1x" or "0x10" are never read as
// a number the user did not write.
bool isDecimal(const juce::String& s)
{
    // Walks the text once: "-1.5e3" passes the sign, counts 1 and 5 as two digits, takes the
    // exponent and ends at the terminator.
    auto p = s.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (p.isDigit())
        ++p, ++digits;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-" do
    // not.
    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        // An exponent needs at least one digit, so "1e" and "1e+" are refused.
        if (! p.isDigit())
            return false;
        while (p.isDigit())
            ++p;
    }
    // Whatever is left over, such as the x in "1x" or a trailing space, makes the whole text
    // invalid.
    return p.isEmpty();
}

// Nine digits at most keep the value inside a 32-bit int: 999999999 fits, while ten digits could
// overflow.
bool isWholeNumber(const juce::String& s) { return s.isNotEmpty() && s.length() <= 9 && s.containsOnly("0123456789"); }

// Six fixed decimals mean there is a point to stop the trimming, so zeros of the whole part stay:
// 10 goes from "10.000000" to "10." to "10".
juce::String number(float v) { return juce::String(v, 6, false).trimCharactersAtEnd("0").trimCharactersAtEnd("."); }

// "0 to 1, default 0.5", or the choices by number for a choice parameter.
juce::String describe(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // JUCE keeps the default in the normalised 0 to 1 form, while --set takes the parameter's own
    // units. In a linear range of 0 to 10, a stored 0.5 is shown as 5.
    const float initial = parameter.convertFrom0to1(parameter.getDefaultValue());
    // Choices and switches are ranged parameters as well, so they are tested before the general
    // case, which would print them as bare numbers.
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter))
    {
        juce::StringArray named;
        // The number before each name is the value --set takes for it, counted from 0.
        for (int i = 0; i < choice->choices.size(); ++i)
            named.add(juce::String(i) + " " + choice->choices[i]);
        return "0 to " + juce::String(choice->choices.size() - 1) + " (" + named.joinIntoString(", ") + "), default "
               + number(initial);
    }
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return "0 to 1 (0 off, 1 on), default " + number(initial);
    auto line = number(range.start) + " to " + number(range.end);
    if (parameter.getLabel().isNotEmpty())
        line << " " << parameter.getLabel();
    return line + ", default " + number(initial);
}

// Parameters that are not ranged are passed over, since describe needs a range. The prefix makes
// each printed id the exact text --set accepts.
void listParameters(const char* heading, juce::AudioProcessor& processor, const juce::String& prefix)
{
    std::printf("%s\n", heading);
    for (auto* each : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(each))
            std::printf("  %s: %s\n", (prefix + parameter->getParameterID()).toRawUTF8(),
                        describe(*parameter).toRawUTF8());
}

// A checked --set, held in the parameter's own units until it is applied. The parameter belongs to
// its processor, so the pointer is good only while the board lives.
struct Setting
{
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;
};

// Finds the parameter an id names and checks the value against it; false after saying why.
bool resolve(BoardProcessor& board, const juce::String& id, const juce::String& value, Setting& setting)
{
    // The prefix chooses the parameter tree: "galdris:engaged" is looked up as "engaged" in the
    // pedal, and an id without it goes to the board.
    auto& galdris = *board.galdrisProcessor;
    const bool ofGaldris = id.startsWith("galdris:");
    auto& tree = ofGaldris ? galdris.parameters : board.parameters;
    const auto name = ofGaldris ? id.fromFirstOccurrenceOf("galdris:", false, false) : id;
    // An empty name, as from "=1" or "galdris:=1", skips the lookup and ends in the same refusal
    // as an unknown id.
    setting.parameter = name.isEmpty() ? nullptr : tree.getParameter(name);
    if (setting.parameter == nullptr)
        return refuse(quoted(id) + " " + text::unknownId), false;
    // Read as before the check existed, so accepted values set exactly what they always set.
    setting.value = value.getFloatValue();
    // The first test checks the spelling and the second the size: 1e99 is a proper decimal but too
    // large for a float.
    if (! isDecimal(value) || ! std::isfinite(setting.value))
        return refuse("--set " + id + ": " + quoted(value) + " " + text::notANumber), false;
    // Both ends of the range are allowed. In a range of 0 to 1, 1 passes and 1.01 is refused, with
    // the same description --help prints.
    const auto& range = setting.parameter->getNormalisableRange();
    if (setting.value < range.start || setting.value > range.end)
        return refuse("--set " + id + ": " + value + " " + text::outOfRange + " (" + describe(*setting.parameter) + ")."),
               false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Keeps JUCE's message system up for the rest of main. Being declared first, it is destroyed
    // last, after the board that relies on it.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    // Help wins over every other argument, valid or not. The board is built here just to list its
    // parameters.
    if (args.contains("--help") || args.contains("-h"))
    {
        std::unique_ptr<BoardProcessor> board(dynamic_cast<BoardProcessor*>(createPluginFilter()));
        std::printf("%s\n%s\n%s\n", text::purpose, text::usage, text::options);
        listParameters(text::boardHeading, *board, {});
        listParameters(text::galdrisHeading, *board->galdrisProcessor, "galdris:");
        return 0;
    }

    juce::StringArray files;
    auto wrapper = juce::AudioProcessor::wrapperType_Standalone;
    int block = 512;
    // In command-line order; a "galdris:" prefix names an amp-capture parameter.
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<std::pair<int, juce::File>> slots;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // Only collects and checks the arguments; no file is opened and no board is built until the
    // whole line has been parsed.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (! flag.startsWith("-") || flag == "-")
        {
            files.add(flag);
            continue;
        }
        // Comes before the search for a value, so an unknown flag at the end of the line is
        // reported as unknown and not as lacking a value.
        if (flag != "--wrapper" && flag != "--block" && flag != "--set" && flag != "--slot")
            return refuse(quoted(flag) + " " + text::unknownOption + text::seeHelp);
        if (i + 1 >= args.size())
            return refuse(flag + " " + text::missingValue + text::seeHelp);
        // The next argument is taken as the value whatever it looks like, even with a leading
        // dash, and the loop moves past it.
        const auto value = args[++i];
        if (flag == "--wrapper")
        {
            if (value == "standalone")
                wrapper = juce::AudioProcessor::wrapperType_Standalone;
            else if (value == "vst3")
                wrapper = juce::AudioProcessor::wrapperType_VST3;
            else if (value == "none")
                wrapper = juce::AudioProcessor::wrapperType_Undefined;
            else
                return refuse(juce::String(text::badWrapper) + " " + quoted(value) + ".");
        }
        else if (flag == "--block")
        {
            // Text that is not a whole number becomes 0, which the range test refuses together
            // with a real 0.
            block = isWholeNumber(value) ? value.getIntValue() : 0;
            if (block < 1 || block > maxBlock)
                return refuse(juce::String(text::badBlock) + " " + quoted(value) + ".");
        }
        else if (flag == "--set")
        {
            if (! value.contains("="))
                return refuse(juce::String(text::badSet) + " " + quoted(value) + ".");
            // Only the first "=" divides the text: "a=b=c" gives the id "a" and the value "b=c",
            // which resolve later refuses as no number.
            settings.emplace_back(value.upToFirstOccurrenceOf("=", false, false),
                                  value.fromFirstOccurrenceOf("=", false, false));
        }
        else
        {
            // The first "=" divides here too, so a file name may hold others: "1=my=cab.wav" is
            // slot 1 with the file "my=cab.wav".
            const auto slot = value.upToFirstOccurrenceOf("=", false, false).trim();
            const auto file = value.fromFirstOccurrenceOf("=", false, false);
            // Length and characters are both needed: "12" has allowed characters but names no
            // slot.
            if (! value.contains("=") || slot.length() != 1 || ! slot.containsOnly("0123") || file.isEmpty())
                return refuse(juce::String(text::badSlot) + " " + quoted(value) + ".");
            // getChildFile takes a relative path from the working directory and leaves an absolute
            // one as it is.
            slots.emplace_back(slot.getIntValue(), cwd.getChildFile(file));
        }
    }
    if (files.size() != 2)
        return refuse(juce::String(text::missingFiles) + text::seeHelp);

    const juce::File input = cwd.getChildFile(files[0]);
    const juce::File output = cwd.getChildFile(files[1]);
    if (! input.existsAsFile())
        return refuse(juce::String(text::noInput) + " " + input.getFullPathName() + ".");
    // Looks for all slot files before the input is read, so a mistyped name costs no decoding or
    // loading time.
    for (const auto& [slot, file] : slots)
        if (! file.existsAsFile())
            return refuse("slot " + juce::String(slot) + ": " + text::noSlotFile + " " + file.getFullPathName() + ".");

    // The reader takes only the frames the file holds, whatever its header claims, and refuses
    // more than two channels.
    neural::WavData wav;
    try
    {
        wav = neural::readWav(input.getFullPathName().toStdString());
    }
    catch (const neural::WavError& error)
    {
        return refuse(juce::String(text::unreadableInput) + " " + input.getFullPathName() + ": " + error.what() + ".");
    }
    // AudioBuffer counts samples in int, so the frame count must fit before the cast below.
    if (wav.info.frames > std::numeric_limits<int>::max())
        return refuse(input.getFullPathName() + " " + text::inputTooLong);
    if (wav.info.sampleRate <= 0.0)
        return refuse(input.getFullPathName() + " " + text::noRate);
    const int inputs = wav.info.channels;
    const auto length = static_cast<int>(wav.info.frames);
    const double rate = wav.info.sampleRate;
    // Holds the input now and the output later, hence two channels even for mono. With a mono
    // input, channel 1 has no defined content until the render loop writes it.
    juce::AudioBuffer<float> signal(2, length);
    for (int ch = 0; ch < inputs; ++ch)
        signal.copyFrom(ch, 0, wav.channels[static_cast<size_t>(ch)].data(), length);
    // Frees the decoded samples, now copied into signal, before the board and the slot files take
    // memory. The header values are gone after this, which is why they were copied above.
    wav = {};

    // Must come before createPluginFilter, because JUCE gives this type to the next processor
    // constructed on the thread.
    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    std::unique_ptr<BoardProcessor> board(dynamic_cast<BoardProcessor*>(createPluginFilter()));
    auto& galdris = *board->galdrisProcessor;
    // Checked before the slow slot loads; applied after them, in command-line order, as before.
    std::vector<Setting> resolved(settings.size());
    // All settings are resolved before one is applied, so a bad --set ends the run before the
    // slots load. resolve has already printed the reason, so only the status is left to return.
    for (size_t i = 0; i < settings.size(); ++i)
        if (! resolve(*board, settings[i].first, settings[i].second, resolved[i]))
            return 2;

    for (const auto& [slot, file] : slots)
        if (! galdris.loadSlotFile(slot, file))
            return refuse("slot " + juce::String(slot) + " (" + file.getFullPathName() + "): " + galdris.notice);
    // Engages the pedal before the --set values go in, so an explicit "galdris:engaged=0" still
    // has the last word.
    if (! slots.empty())
        galdris.parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);

    // The setter takes the normalised form: 5 in a linear range of 0 to 10 is passed as 0.5. If an
    // id is given twice, the later value stands.
    for (const auto& setting : resolved)
        setting.parameter->setValueNotifyingHost(setting.parameter->convertTo0to1(setting.value));
    // The slot loads and parameter changes finish in the pedal's asynchronous update
    // (measurement request, latency), which the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    // Preparation follows the loads and settings, so the board starts with them in place. The
    // block size given here is the upper limit for the chunks below.
    board->setPlayConfigDetails(inputs, 2, rate, block);
    board->prepareToPlay(rate, block);
    juce::AudioBuffer<float> chunk(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min(block, length - start);
        // Fits the chunk to the samples left, so the board never sees stale ones past the end; the
        // last argument keeps the memory already allocated. 1200 samples at 512 run as 512, 512
        // and 176.
        chunk.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom(ch, 0, signal, inputs == 2 ? ch : 0, start, n);
        // The copy above filled both channels from the single input channel. The second is
        // silenced again, so the board finds a mono input in channel 0 only.
        if (inputs == 1)
            chunk.clear(1, 0, n);
        board->processBlock(chunk, midi);
        // Overwrites the input just used. This works because these samples were copied out first
        // and later blocks read only further along.
        for (int ch = 0; ch < 2; ++ch)
            signal.copyFrom(ch, start, chunk, ch, 0, n);
    }
    board->releaseResources();

    // JUCE opens an existing file for appending, so an old output has to go first or the new WAV
    // would land behind it.
    output.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(output.createOutputStream());
    juce::WavAudioFormat format;
    // A stream that did not open and a writer that could not be made both end as a null writer, so
    // one check covers them.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? format.createWriterFor(stream.get(), rate, 2, 32, {}, 0) : nullptr);
    // On this path the unique_ptr still owns the stream and closes it; ownership is given up only
    // once a writer exists.
    if (writer == nullptr)
        return say(juce::String(text::cannotWrite) + " " + output.getFullPathName() + ".", 1);
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer(signal, 0, length);
    // Destroying the writer completes the WAV header and closes the file before the results are
    // printed.
    writer.reset();

    // The latency is reported, not removed: the first sample in the file is the first one the
    // board returned.
    std::printf("latency=%d\n", board->getLatencySamples());
    // signal holds the rendered output by now, so these levels describe the output and not the
    // input.
    std::printf("peak L=%.6f R=%.6f rms L=%.6f R=%.6f\n", signal.getMagnitude(0, 0, length),
                signal.getMagnitude(1, 0, length), signal.getRMSLevel(0, 0, length), signal.getRMSLevel(1, 0, length));
    return 0;
}
