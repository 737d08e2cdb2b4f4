// quorvane-netrender --nam MODEL.nam IN.wav OUT.wav [--block N] [--baseline | --kernels SET]
// Builds the network, resets it at IN's rate with max block N (default 64), which prewarms it,
// processes IN's first channel in blocks of N and writes the raw network output as a mono
// 32-bit float WAV: how the reference renders were made. --baseline uses the x86-64 kernels,
// --kernels a named set.

#include "tools/netrender/Modes.h"

#include "neural/dsp/WavFile.h"
#include "neural/nam/NamBuilder.h"
#include "neural/nam/NamDocument.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr const char* namFlag = "--nam";
constexpr const char* namUsage = "MODEL.nam IN.wav OUT.wav [--block N] [--baseline | --kernels SET]";
constexpr const char* namAbout = "the raw output of a NAM network, as a mono 32-bit float WAV at IN's rate";
constexpr const char* noNetwork = "no network for architecture";

int runNam(const std::vector<std::string>& args)
{
    ModeLine line;
    if (! readModeLine(namFlag, namUsage, args, blockOption | baselineOption | kernelsOption, 2, line))
        return refusedStatus;
    const auto& files = line.files;
    const int block = line.block;
    const auto path = line.kernels;

    neural::WavData input;
    if (! readInputWav(namFlag, files[1], input))
        return refusedStatus;
    std::unique_ptr<neural::NamNetwork> network;
    try
    {
        const auto document = neural::readNamDocument(files[0]);
        network = neural::buildNamNetwork(document, path);
        if (!network)
            return fail(namFlag, files[0] + ": " + noNetwork + " \"" + document.architecture() + "\".");
    }
    catch (const std::exception& error)
    {
        return fail(namFlag, files[0] + ": " + error.what());
    }

    try
    {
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
        return fail(namFlag, error.what());
    }
    return 0;
}

const NetrenderMode namMode(namFlag, namUsage, namAbout, runNam);
} // namespace
