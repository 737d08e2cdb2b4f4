/*
 * Renders an impulse response over a WAV file as one command-line mode. The static object at the
 * end registers the mode during static initialisation, so main can find it by its flag alone. A
 * run parses the arguments, reads both WAVs, then convolves block by block into a buffer as long
 * as the input, so a tail ringing past the input's end is not kept. Writing starts only when the
 * whole render is done.
 */
#include "tools/netrender/Modes.h"

#include "neural/dsp/ImpulseResponse.h"
#include "neural/dsp/WavFile.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

// --ir FILE.wav IN.wav OUT.wav [--block N]: the raw convolution of IN's first channel with the
// response's first channel (taps as stored, no gain), in blocks of N, as mono float WAV.
namespace
{
constexpr const char* irFlag = "--ir";
constexpr const char* irUsage = "FILE.wav IN.wav OUT.wav [--block N]";
constexpr const char* irAbout = "IN's first channel convolved with the response in FILE.wav (no gain), as a mono float WAV";

int runIr(const std::vector<std::string>& args)
{
    ModeLine line;
    if (! readModeLine(irFlag, irUsage, args, blockOption, 2, line))
        return refusedStatus;
    const auto& files = line.files;
    const int block = line.block;

    neural::WavData response;
    neural::WavData input;
    if (! readInputWav(irFlag, files[0], response) || ! readInputWav(irFlag, files[1], input))
        return refusedStatus;
    try
    {
        neural::ImpulseResponse ir({response.channels.front()}, response.info.sampleRate);
        ir.reset(input.info.sampleRate, block);

        const auto& in = input.channels.front();
        std::vector<float> out(in.size());
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t>(block))
        {
            // The last block may be short: 150 samples at a block of 64 run as 64, 64 and 22.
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
        return fail(irFlag, error.what());
    }
    return 0;
}

const NetrenderMode irMode(irFlag, irUsage, irAbout, runIr);
} // namespace
