/*
 * Picks the mode named by the first argument and hands it the rest. Modes add themselves to the
 * registry from their constructors, which run for static objects before main, so no list of modes
 * is kept here. A request for help anywhere on the line wins over running a mode. The status the
 * mode returns becomes the exit status.
 */
#include "tools/netrender/Modes.h"

#include <cstdio>
#include <cstring>

namespace
{
namespace text
{
constexpr const char* purpose =
    "quorvane-netrender renders one network, capture or impulse response offline, outside the board.";
constexpr const char* options =
    "options:\n"
    "  --block N   samples per block, 1 to 8192 (default 64 for --nam and --ir, 512 for --model)\n"
    "  --rate R    --model only: the rate in Hz, 8000 to 768000, to prepare and write at (default IN's rate)\n"
    "  --baseline  --nam only: uses the portable x86-64 kernels\n"
    "  --kernels SET  --nam and --aida: computes with the kernel set baseline, avx2 or avx512\n"
    "  --help      prints this text\n"
    "Input WAVs are mono or stereo, PCM 16, 24 or 32-bit or 32-bit float; the first channel is rendered.\n"
    "Exit status: 0 rendered, 2 the command line or an input file was refused,\n"
    "1 the model could not be built or the output could not be written.";
constexpr const char* noMode = "quorvane-netrender: give a mode. Run quorvane-netrender --help for the modes.";
constexpr const char* unknownMode = "is not a mode. Run quorvane-netrender --help for the modes.";
} // namespace text

// The list is a function-local static, built on first use, so it is ready even when a mode in
// another source file registers before this file's own statics are set up.
std::vector<const NetrenderMode*>& registry()
{
    static std::vector<const NetrenderMode*> modes;
    return modes;
}

int help()
{
    std::printf("%s\nusage:\n", text::purpose);
    for (const auto* mode : registry())
        std::printf("  quorvane-netrender %s %s\n      %s\n", mode->flag, mode->usage, mode->about);
    std::printf("%s\n", text::options);
    return 0;
}
} // namespace

NetrenderMode::NetrenderMode(const char* f, const char* u, const char* a, Run r) : flag(f), usage(u), about(a), run(r)
{
    // Only the address is kept, so a mode object must live as long as the program. The order in
    // --help follows static initialisation, which is not fixed across source files.
    registry().push_back(this);
}

const std::vector<const NetrenderMode*>& netrenderModes() { return registry(); }

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return help();
    if (argc < 2)
    {
        std::fprintf(stderr, "%s\n", text::noMode);
        return refusedStatus;
    }

    for (const auto* mode : registry())
        if (std::strcmp(argv[1], mode->flag) == 0)
            return mode->run(std::vector<std::string>(argv + 2, argv + argc));

    std::fprintf(stderr, "quorvane-netrender: '%s' %s\n", argv[1], text::unknownMode);
    return refusedStatus;
}
