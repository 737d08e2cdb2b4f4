// quorvane-netrender --model FILE IN.wav OUT.wav [--rate R] [--block N]
// Loads FILE as the amp-capture pedal does (loadModelFile: any capture, model or cabinet, with
// its loudness step), prepares it at IN's rate (or R) for blocks of N (default 512), renders
// IN's first channel and writes the result as a mono 32-bit float WAV at that rate. Prints what
// the load reported; a failed load prints its status, message and detail and exits with 1.
// Built only where the JUCE library is linked (the loader lives there).

#ifdef QUORVANE_NETRENDER_MODEL_MODE

#include "tools/netrender/Modes.h"

#include "galdris/models/ModelLoader.h"

#include "neural/dsp/WavFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{
constexpr const char* modelFlag = "--model";
constexpr const char* modelUsage = "FILE IN.wav OUT.wav [--rate R] [--block N]";
constexpr const char* modelAbout =
    "FILE loaded as the amp-capture pedal loads it (capture, model or cabinet), as a mono float WAV; prints the load";

int runModel(const std::vector<std::string>& args)
{
    ModeLine line;
    line.block = 512;
    if (! readModeLine(modelFlag, modelUsage, args, blockOption | rateOption, 2, line))
        return refusedStatus;
    const auto& files = line.files;
    const int block = line.block;
    double rate = line.rate;

    neural::WavData input;
    if (! readInputWav(modelFlag, files[1], input))
        return refusedStatus;

    auto result = galdris::loadModelFile(files[0]);
    std::printf("status: %d\n", result.status);
    std::printf("message: %s\n", result.message.toRawUTF8());
    if (!result.ok())
    {
        std::printf("detail: %s\n", result.detail.toRawUTF8());
        return 1;
    }

    try
    {
        if (rate <= 0.0)
            rate = input.info.sampleRate > 0.0 ? input.info.sampleRate : 48000.0;

        auto& model = *result.model;
        model.prepare(rate, block);
        const auto& in = input.channels.at(0);
        std::vector<float> out(in.size());
        for (std::size_t done = 0; done < in.size(); done += static_cast<std::size_t>(block))
        {
            const auto n = std::min(static_cast<std::size_t>(block), in.size() - done);
            model.process(in.data() + done, out.data() + done, static_cast<int>(n));
        }
        neural::writeFloatWav(files[2], {out}, rate);

        const auto& info = model.info();
        std::printf("format: %s\n", info.format.toRawUTF8());
        std::printf("trained rate: %g\n", info.trainedSampleRate);
        std::printf("host rate: %g%s\n", info.hostSampleRate, info.resampling ? " (resampling)" : "");
        std::printf("latency: %d\n", static_cast<int>(model.latencySamples()));
        if (info.hasLoudness)
            std::printf("loudness: %.3f dB\n", info.loudnessDb);
        else
            std::printf("loudness: none\n");
        std::printf("measured: %s\n", info.loudnessMeasured ? "yes" : "no");
    }
    catch (const std::exception& error)
    {
        return fail(modelFlag, error.what());
    }
    return 0;
}

const NetrenderMode modelMode(modelFlag, modelUsage, modelAbout, runModel);
} // namespace

#endif
