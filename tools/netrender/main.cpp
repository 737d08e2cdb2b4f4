#include "tools/netrender/Modes.h"

#include <cstdio>
#include <cstring>

namespace
{
std::vector<const NetrenderMode*>& registry()
{
    static std::vector<const NetrenderMode*> modes;
    return modes;
}

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (const auto* mode : registry())
        std::fprintf(stderr, "  quorvane-netrender %s %s\n", mode->flag, mode->usage);
    return 2;
}
} // namespace

NetrenderMode::NetrenderMode(const char* f, const char* u, Run r) : flag(f), usage(u), run(r)
{
    registry().push_back(this);
}

const std::vector<const NetrenderMode*>& netrenderModes() { return registry(); }

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();

    for (const auto* mode : registry())
        if (std::strcmp(argv[1], mode->flag) == 0)
            return mode->run(std::vector<std::string>(argv + 2, argv + argc));

    return usage();
}
