// quorvane-netrender --nam MODEL.nam IN.wav OUT.wav [--block N] [--baseline]
// Builds the network, resets it at IN's rate with max block N (default 64), which prewarms it,
// processes IN's first channel in blocks of N and writes the raw network output as a mono
// 32-bit float WAV: how the reference renders were made. --baseline uses the x86-64 kernels.

#include "tools/netrender/Modes.h"

#include "neural/NamBuilder.h"
#include "neural/NamDocument.h"
#include "neural/WavFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace
{
int runNam(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    int block = 64;
    auto path = neural::NamKernelPath::Best;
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
        else if (args[i] == "--baseline")
            path = neural::NamKernelPath::Baseline;
        else
            files.push_back(args[i]);
    }
    if (files.size() != 3)
    {
        std::fprintf(stderr, "usage: quorvane-netrender --nam MODEL.nam IN.wav OUT.wav [--block N] [--baseline]\n");
        return 2;
    }

    try
    {
        const auto document = neural::readNamDocument(files[0]);
        auto network = neural::buildNamNetwork(document, path);
        if (!network)
        {
            std::fprintf(stderr, "%s: no network for architecture \"%s\"\n", files[0].c_str(),
                         document.architecture().c_str());
            return 1;
        }
        const auto input = neural::readWav(files[1]);
        const double rate = input.info.sampleRate > 0.0 ? input.info.sampleRate : 48000.0;
        network->reset(rate, block);

        const auto& in = input.channels.at(0);
        std::vector<float> out(in.size());
        for (std::size_t done = 0; done < in.size(); done += static_cast<std::size_t>(block))
        {
            const auto n = std::min(static_cast<std::size_t>(block), in.size() - done);
            network->process(in.data() + done, out.data() + done, static_cast<int>(n));
        }
        neural::writeFloatWav(files[2], {out}, rate);
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

const NetrenderMode namMode("--nam", "MODEL.nam IN.wav OUT.wav [--block N] [--baseline]", runNam);
} // namespace
