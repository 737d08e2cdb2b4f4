// quorvane-render IN.wav OUT.wav [--wrapper standalone|vst3|none] [--set id=value]...
//                 [--set galdris:id=value]... [--slot N=FILE]... [--block N]
// Runs a WAV file through a BoardProcessor offline and writes a stereo 32-bit float WAV.
// --slot loads FILE into the amp-capture pedal's slot N (0 amp, 1 cabinet, 2 second amp,
// 3 second cabinet) and engages the pedal; a "galdris:" setting is one of its parameters.
#include "board/BoardProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
int fail(const juce::String& message)
{
    std::fprintf(stderr, "quorvane-render: %s\n", message.toRawUTF8());
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: quorvane-render IN.wav OUT.wav [--wrapper standalone|vst3|none] "
                         "[--set id=value]... [--set galdris:id=value]... [--slot N=FILE]... [--block N]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.size() < 2)
        return usage();

    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile(args[0]);
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(args[1]);
    auto wrapper = juce::AudioProcessor::wrapperType_Standalone;
    int block = 512;
    // In command-line order; a "galdris:" prefix names an amp-capture parameter.
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<std::pair<int, juce::File>> slots;

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (i + 1 >= args.size())
            return usage();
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
                return usage();
        }
        else if (flag == "--block")
        {
            block = value.getIntValue();
            if (block < 1)
                return usage();
        }
        else if (flag == "--set" && value.contains("="))
        {
            settings.emplace_back(value.upToFirstOccurrenceOf("=", false, false),
                                  value.fromFirstOccurrenceOf("=", false, false));
        }
        else if (flag == "--slot" && value.contains("="))
        {
            const auto number = value.upToFirstOccurrenceOf("=", false, false).trim();
            const auto file = value.fromFirstOccurrenceOf("=", false, false);
            if (number.length() != 1 || ! number.containsOnly("0123") || file.isEmpty())
                return usage();
            slots.emplace_back(number.getIntValue(), juce::File::getCurrentWorkingDirectory().getChildFile(file));
        }
        else
        {
            return usage();
        }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(input));
    if (reader == nullptr)
        return fail("cannot read " + input.getFullPathName());
    const int inputs = juce::jlimit(1, 2, static_cast<int>(reader->numChannels));
    const auto length = static_cast<int>(reader->lengthInSamples);
    const double rate = reader->sampleRate;
    juce::AudioBuffer<float> signal(2, length);
    reader->read(&signal, 0, length, 0, true, inputs == 2);

    juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
    std::unique_ptr<BoardProcessor> board(dynamic_cast<BoardProcessor*>(createPluginFilter()));
    auto& galdris = *board->galdrisProcessor;
    for (const auto& [slot, file] : slots)
        if (! galdris.loadSlotFile(slot, file))
            return fail("slot " + juce::String(slot) + ": " + galdris.notice);
    if (! slots.empty())
        galdris.parameters.getParameter("engaged")->setValueNotifyingHost(1.0f);

    for (const auto& [id, value] : settings)
    {
        const bool ofGaldris = id.startsWith("galdris:");
        auto& tree = ofGaldris ? galdris.parameters : board->parameters;
        const auto name = ofGaldris ? id.fromFirstOccurrenceOf("galdris:", false, false) : id;
        auto* parameter = tree.getParameter(name);
        if (parameter == nullptr)
            return fail("no parameter " + id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value.getFloatValue()));
    }
    // The slot loads and parameter changes finish in the pedal's asynchronous update
    // (measurement request, latency), which the message loop runs.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    board->setPlayConfigDetails(inputs, 2, rate, block);
    board->prepareToPlay(rate, block);
    juce::AudioBuffer<float> chunk(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min(block, length - start);
        chunk.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom(ch, 0, signal, inputs == 2 ? ch : 0, start, n);
        if (inputs == 1)
            chunk.clear(1, 0, n);
        board->processBlock(chunk, midi);
        for (int ch = 0; ch < 2; ++ch)
            signal.copyFrom(ch, start, chunk, ch, 0, n);
    }
    board->releaseResources();

    output.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(output.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        stream != nullptr ? wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0) : nullptr);
    if (writer == nullptr)
        return fail("cannot write " + output.getFullPathName());
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer(signal, 0, length);
    writer.reset();

    std::printf("latency=%d\n", board->getLatencySamples());
    std::printf("peak L=%.6f R=%.6f rms L=%.6f R=%.6f\n", signal.getMagnitude(0, 0, length),
                signal.getMagnitude(1, 0, length), signal.getRMSLevel(0, 0, length), signal.getRMSLevel(1, 0, length));
    return 0;
}
