#include "tools/netrender/Modes.h"

#include "neural/ImpulseResponse.h"
#include "neural/WavFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

// --ir FILE.wav IN.wav OUT.wav [--block N]: the raw convolution of IN's first channel with the
// response's first channel (taps as stored, no gain), in blocks of N, as mono float WAV.
namespace
{
int runIr(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    int block = 64;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] != "--block")
        {
            files.push_back(args[i]);
            continue;
        }
        const std::string count = i + 1 < args.size() ? args[++i] : std::string();
        try
        {
            std::size_t used = 0;
            block = std::stoi(count, &used);
            if (used != count.size() || block < 1)
                throw std::invalid_argument(count);
        }
        catch (const std::exception&)
        {
            std::fprintf(stderr, "--block needs a whole number of samples >= 1, not '%s'\n", count.c_str());
            return 2;
        }
    }
    if (files.size() != 3)
    {
        std::fprintf(stderr, "usage: quorvane-netrender --ir FILE.wav IN.wav OUT.wav [--block N]\n");
        return 2;
    }

    try
    {
        const auto response = neural::readWav(files[0]);
        const auto input = neural::readWav(files[1]);
        neural::ImpulseResponse ir({response.channels.front()}, response.info.sampleRate);
        ir.reset(input.info.sampleRate, block);

        const auto& in = input.channels.front();
        std::vector<float> out(in.size());
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - at));
            float* channel = out.data() + at;
            ir.process(in.data() + at, &channel, n);
        }

        double rate = input.info.sampleRate;
        if (rate <= 0.0)
            rate = response.info.sampleRate > 0.0 ? response.info.sampleRate : 48000.0;
        neural::writeFloatWav(files[2], {out}, rate);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "quorvane-netrender --ir: %s\n", error.what());
        return 1;
    }
    return 0;
}

const NetrenderMode irMode("--ir", "FILE.wav IN.wav OUT.wav [--block N]", runIr);
} // namespace
