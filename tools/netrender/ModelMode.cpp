// quorvane-netrender --model FILE IN.wav OUT.wav [--rate R] [--block N]
// Loads FILE as the amp-capture pedal does (loadModelFile: any capture, model or cabinet, with
// its loudness step), prepares it at IN's rate (or R) for blocks of N (default 512), renders
// IN's first channel and writes the result as a mono 32-bit float WAV at that rate. Prints what
// the load reported; a failed load prints its status, message and detail and exits with 1.
// Built only where the JUCE library is linked (the loader lives there).

#ifdef QUORVANE_NETRENDER_MODEL_MODE

#include "tools/netrender/Modes.h"

#include "galdris/models/ModelLoader.h"

#include "neural/WavFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace
{
constexpr const char* modelUsage = "FILE IN.wav OUT.wav [--rate R] [--block N]";

int runModel(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    int block = 512;
    double rate = 0.0;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--block" && i + 1 < args.size())
        {
            block = std::atoi(args[++i].c_str());
            if (block < 1)
            {
                std::fprintf(stderr, "--block needs a positive sample count\n");
                return 2;
            }
        }
        else if (args[i] == "--rate" && i + 1 < args.size())
        {
            rate = std::atof(args[++i].c_str());
            if (!(rate > 0.0))
            {
                std::fprintf(stderr, "--rate needs a positive rate in Hz\n");
                return 2;
            }
        }
        else
            files.push_back(args[i]);
    }
    if (files.size() != 3)
    {
        std::fprintf(stderr, "usage: quorvane-netrender --model %s\n", modelUsage);
        return 2;
    }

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
        const auto input = neural::readWav(files[1]);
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
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

const NetrenderMode modelMode("--model", modelUsage, runModel);
} // namespace

#endif
