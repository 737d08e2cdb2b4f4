#pragma once

#include "neural/nam/NamKernels.h"

#include <cstddef>
#include <string>
#include <vector>

// quorvane-netrender runs one network kind per mode ("--nam", "--ir", "--aida", ...). Each mode
// lives in its own file and registers itself with a static NetrenderMode object.
struct NetrenderMode
{
    using Run = int (*)(const std::vector<std::string>& args); // args after the mode flag

    NetrenderMode(const char* flag, const char* usage, const char* about, Run run);

    const char* flag;
    const char* usage;
    const char* about; // one line for --help: what the mode renders
    Run run;
};

const std::vector<const NetrenderMode*>& netrenderModes();

// Exit statuses: 2 when the command line or an input file is refused (before anything is
// written), 1 when the model cannot be built or the output cannot be written.
constexpr int refusedStatus = 2;
constexpr int failedStatus = 1;

// Prints "quorvane-netrender FLAG: MESSAGE" as one line on stderr and returns the status.
int refuse(const char* flag, const std::string& message);
int fail(const char* flag, const std::string& message);

// The options a mode takes, besides its files.
enum ModeOption : unsigned
{
    blockOption = 1u,
    rateOption = 2u,
    baselineOption = 4u,
    kernelsOption = 8u,
};

struct ModeLine
{
    std::vector<std::string> files;
    int block = 64;
    double rate = 0.0; // 0: the input's own
    bool baseline = false;
    // --kernels baseline|avx2|avx512 (--baseline is --kernels baseline); Best when neither is given.
    neural::NamKernelPath kernels = neural::NamKernelPath::Best;
};

// Splits a mode's arguments into its files and the options it takes, checking each; every input
// file must exist. On a refusal prints one line and returns false; line keeps its defaults.
bool readModeLine(const char* flag, const char* usage, const std::vector<std::string>& args, unsigned options,
                  std::size_t inputFiles, ModeLine& line);

// Reads an input WAV; a refusal (missing, damaged, more than two channels) is told as one line
// naming the file, and the result is false.
namespace neural
{
struct WavData;
}
bool readInputWav(const char* flag, const std::string& path, neural::WavData& into);
