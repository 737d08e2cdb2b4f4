// quorvane-measure AMP [--cab WAV] AMP2 [--cab2 WAV] [--rate R] [--signal IN.wav] [--max-align N]
// Measures two amp-capture chains against each other offline, as the pedal does on its
// aligner thread: the test phrase unless a signal is given, the default parameters, each amp
// switched on. Prints every field of the measurement and the wall time it took.
// Every refusal is one line on stderr with exit status 2, before anything is measured.
#include "galdris/dsp/LatencyPlan.h"
#include "galdris/dsp/MeasureChains.h"
#include "galdris/dsp/MeasurementSignal.h"
#include "galdris/models/ModelLoader.h"
#include "neural/dsp/WavFile.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace text
{
constexpr const char* usage =
    "usage: quorvane-measure AMP [--cab WAV] AMP2 [--cab2 WAV] [--rate R] [--signal IN.wav] [--max-align N]";
constexpr const char* options =
    "Measures the lag, polarity and level at which two amp-capture chains sum best, and their\n"
    "correlation at each further delay of the second, on the test phrase or on a recorded signal.\n"
    "options:\n"
    "  --cab WAV        the first chain's cabinet (none by default)\n"
    "  --cab2 WAV       the second chain's cabinet (none by default)\n"
    "  --rate R         the sample rate to measure at, 8000 to 384000 (default 48000, or the signal's)\n"
    "  --signal IN.wav  a mono or stereo recording to measure on (stereo is mixed to mono)\n"
    "  --max-align N    the latest lag of the second chain to consider, samples, 0 to 100000\n"
    "                   (default: what the pedal allows two stereo chains of these files)\n"
    "  --help           prints this text\n"
    "Exit status: 0 measured (valid or not), 2 refused before measuring.";
constexpr const char* seeHelp = " Run quorvane-measure --help for the options.";
constexpr const char* unknownOption = "is not an option.";
constexpr const char* missingValue = "needs a value.";
constexpr const char* twoAmps = "give two amp captures, AMP and AMP2.";
constexpr const char* badRate = "--rate takes a whole number of hertz from 8000 to 384000, not";
constexpr const char* badMaxAlign = "--max-align takes a whole number of samples from 0 to 100000, not";
constexpr const char* noFile = "cannot find the file";
constexpr const char* unloadable = "cannot be played:";
constexpr const char* cabinetLeftOut = "the chain is measured without it.";
constexpr const char* unreadableSignal = "cannot read the signal";
constexpr const char* rateDiffers = "the signal's rate differs from --rate";
constexpr const char* emptySignal = "holds no samples.";
} // namespace text

constexpr int kBlock = 512;

// Gives back the exit status so that main can print the reason and leave in one statement.
// latencyOf ignores the value, and main then returns 2 itself.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "quorvane-measure: %s\n", message.c_str());
    return 2;
}

void warn(const std::string& message) { std::fprintf(stderr, "quorvane-measure: %s\n", message.c_str()); }

// Digits only and at most nine of them, so std::stol can neither throw nor overflow, even where
// long has 32 bits. Signs, blanks and decimals fail: "-1" and "48000.0" are refused. An
// out-of-range number is still stored, as 7999 is for --rate, so value counts only when this
// returns true.
bool wholeNumber(const std::string& s, long lowest, long highest, long& value)
{
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stol(s);
    return value >= lowest && value <= highest;
}

// Through char8_t the path takes the bytes as UTF-8 on every platform; from a plain std::string
// they would be read in the native narrow encoding.
std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Loads a file as the measurement will and gives its latency once prepared at the rate; -1
// after saying why it cannot play.
int latencyOf(const std::string& file, double rate, bool required)
{
    auto loaded = galdris::loadModelFile(pathOf(file));
    if (! loaded.ok())
    {
        // An amp's message stands alone because the run ends with it. A cabinet's goes on to say
        // that the chain is measured without it.
        const auto why = file + " " + text::unloadable + " " + loaded.message.toStdString()
                       + (required ? std::string() : std::string("; ") + text::cabinetLeftOut);
        if (required)
            refuse(why);
        else
            warn(why);
        return -1;
    }
    // The model serves only to read its latency and is dropped on return; measureChains is given
    // file paths, not loaded models.
    loaded.model->prepare(rate, kBlock);
    return static_cast<int>(loaded.model->latencySamples());
}

void print(const galdris::ChainMeasurement& m, double rate, double wallMs, std::size_t signalSamples, int maxAlign)
{
    std::printf("signal: %s, %zu samples at %.0f Hz\n", m.fromPlaying ? "given" : "test phrase", signalSamples, rate);
    std::printf("maxAlign: %d\n", maxAlign);
    std::printf("valid: %s\n", m.valid ? "true" : "false");
    std::printf("fromPlaying: %s\n", m.fromPlaying ? "true" : "false");
    std::printf("lag: %d\n", m.lag);
    std::printf("delayA: %d\n", m.delayA);
    std::printf("delayB: %d\n", m.delayB);
    std::printf("polarity: %+.0f\n", static_cast<double>(m.polarity));
    // The ratio is one of amplitudes, hence 20 times the logarithm: 0.5 prints as -6.021 dB and 2
    // as +6.021 dB.
    std::printf("levelRatio: %.6f (%+.3f dB)\n", static_cast<double>(m.levelRatio),
                20.0 * std::log10(static_cast<double>(m.levelRatio)));
    std::printf("score: %.4f dB\n", static_cast<double>(m.score));
    std::printf("correlation (further delay of the second chain in ms: value):\n");
    // Points lie half a millisecond apart, six to a row, so the first row runs from 0.0 to 2.5 ms.
    // The last point also ends its row, which closes the table when the count is no multiple of
    // six.
    for (int i = 0; i < galdris::ChainMeasurement::kCorrelationPoints; ++i)
        std::printf("  %4.1f: %+.6f%s", i * 0.5, static_cast<double>(m.correlation[static_cast<std::size_t>(i)]),
                    i % 6 == 5 || i + 1 == galdris::ChainMeasurement::kCorrelationPoints ? "\n" : "");
    std::printf("wall time: %.1f ms\n", wallMs);
}
} // namespace

int main(int argc, char** argv)
{
    // Named so that it lives until main returns: JUCE is shut down when this object goes out of
    // scope.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Searched before any parsing, so help wins wherever it stands, even after an unknown option
    // or in the place of an option's value.
    for (const auto& a : args)
        if (a == "--help" || a == "-h")
        {
            std::printf("%s\n%s\n", text::usage, text::options);
            return 0;
        }

    std::vector<std::string> amps;
    std::string cab, cab2, signalFile;
    // Both starting values lie outside what wholeNumber accepts and so mean "not given". For
    // --max-align that has to be -1, since 0 is a valid request.
    long rateValue = 0, maxAlignValue = -1;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        if (flag.empty() || flag[0] != '-' || flag == "-")
        {
            amps.push_back(flag);
            continue;
        }
        // The name is checked before its value is looked for, so an unknown option at the end of
        // the line is reported as unknown rather than as lacking a value.
        if (flag != "--cab" && flag != "--cab2" && flag != "--rate" && flag != "--signal" && flag != "--max-align")
            return refuse("'" + flag + "' " + text::unknownOption + text::seeHelp);
        if (i + 1 >= args.size())
            return refuse(flag + " " + text::missingValue + text::seeHelp);
        // The next argument is taken whatever it looks like: "--cab --rate" makes "--rate" the
        // cabinet's file name. When an option is repeated, the last one holds.
        const auto& value = args[++i];
        if (flag == "--cab")
            cab = value;
        else if (flag == "--cab2")
            cab2 = value;
        else if (flag == "--signal")
            signalFile = value;
        else if (flag == "--rate")
        {
            if (! wholeNumber(value, 8000, 384000, rateValue))
                return refuse(std::string(text::badRate) + " '" + value + "'.");
        }
        else if (! wholeNumber(value, 0, 100000, maxAlignValue))
            return refuse(std::string(text::badMaxAlign) + " '" + value + "'.");
    }
    if (amps.size() != 2)
        return refuse(std::string(text::twoAmps) + text::seeHelp);
    // An empty string here is an option that was not given, so it is passed over.
    for (const auto* file : { &amps[0], &amps[1], &cab, &cab2, &signalFile })
        if (! file->empty() && ! std::filesystem::is_regular_file(pathOf(*file)))
            return refuse(std::string(text::noFile) + " " + *file + ".");

    std::vector<float> signal;
    double rate = rateValue > 0 ? static_cast<double>(rateValue) : 48000.0;
    if (! signalFile.empty())
    {
        neural::WavData wav;
        try
        {
            wav = neural::readWav(signalFile);
        }
        catch (const neural::WavError& error)
        {
            return refuse(std::string(text::unreadableSignal) + " " + signalFile + ": " + error.what() + ".");
        }
        // Nothing here resamples, so the recording's own rate is the one measured at. A 44100 Hz
        // file is measured at 44100 without --rate and refused with --rate 48000; half a hertz of
        // difference is tolerated. A file that states no positive rate leaves the earlier choice
        // in place.
        if (wav.info.sampleRate > 0.0)
        {
            if (rateValue > 0 && std::abs(wav.info.sampleRate - rate) > 0.5)
                return refuse(std::string(text::rateDiffers) + " (" + std::to_string(std::lround(wav.info.sampleRate))
                              + " Hz against " + std::to_string(rateValue) + " Hz).");
            rate = wav.info.sampleRate;
        }
        signal.assign(static_cast<std::size_t>(wav.info.frames), 0.0f);
        // The mix is the mean of the channels: stereo samples 0.8 and 0.4 give 0.6, and a mono
        // file passes unchanged.
        const float share = 1.0f / static_cast<float>(wav.channels.size());
        for (const auto& channel : wav.channels)
            for (std::size_t i = 0; i < signal.size(); ++i)
                signal[i] += share * channel[i];
        // Further down an empty signal stands for "none given", so a recording without samples has
        // to stop here or it would pass for the test phrase.
        if (signal.empty())
            return refuse(signalFile + " " + text::emptySignal);
    }

    galdris::LatencyInputs inputs;
    inputs.sampleRate = rate;
    inputs.secondAmpLoaded = true;
    // latencyOf has already printed the reason, so only the status is left to return. The || stops
    // at the first amp that fails, which keeps the refusal to one line. Both amps are loaded even
    // when --max-align makes their latencies unnecessary, so an unplayable one is refused before
    // measuring.
    if ((inputs.ampLatency = latencyOf(amps[0], rate, true)) < 0 || (inputs.secondAmpLatency = latencyOf(amps[1], rate, true)) < 0)
        return 2;
    // A cabinet that cannot play returns -1, which max turns into no latency, so the run goes on
    // after the warning.
    if (! cab.empty())
        inputs.cabinetLatency = std::max(0, latencyOf(cab, rate, false));
    if (! cab2.empty())
        inputs.secondCabinetLatency = std::max(0, latencyOf(cab2, rate, false));
    const int maxAlign = maxAlignValue >= 0 ? static_cast<int>(maxAlignValue) : galdris::alignmentPair(inputs);

    galdris::DualRig::ChainPaths first, second;
    first.ampPath = amps[0];
    first.cabPath = cab;
    second.ampPath = amps[1];
    second.cabPath = cab2;
    // Built only so that its length can be printed; measureChains receives the empty signal. It is
    // made before the clock starts and stays out of the wall time.
    std::vector<float> phrase;
    if (signal.empty())
        galdris::makeTestSignal(phrase, rate);

    // The time covers measureChains alone, without the loading above. A steady clock is unaffected
    // by changes to the system time.
    const auto begin = std::chrono::steady_clock::now();
    const auto m = galdris::measureChains(first, second, {}, rate, signal, maxAlign);
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    print(m, rate, wallMs, signal.empty() ? phrase.size() : signal.size(), maxAlign);
    return 0;
}
