#include "neural/AidaParser.h"
#include "tools/netrender/Modes.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

// quorvane-netrender --aida MODEL.json IN.csv OUT.csv: resets the network, feeds one input
// value per line and writes the model's output one value per line at full float precision.
namespace
{
int fail(const std::string& message)
{
    std::fprintf(stderr, "quorvane-netrender --aida: %s\n", message.c_str());
    return 1;
}

int runAida(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return fail("usage: --aida MODEL.json IN.csv OUT.csv");

    std::ifstream modelFile(args[0], std::ios::binary);
    if (! modelFile)
        return fail("cannot open " + args[0]);
    nlohmann::json document;
    std::unique_ptr<neural::AidaNetwork> network;
    try
    {
        modelFile >> document; // like the loader: text after the first value is ignored
        network = neural::parseAidaNetwork(document);
    }
    catch (const std::exception& error)
    {
        return fail(args[0] + ": " + error.what());
    }
    if (! network)
        return fail(args[0] + ": not a layer list this runtime runs (no \"in_shape\" or \"layers\" array, or an unknown layer type)");

    std::ifstream in(args[1]);
    if (! in)
        return fail("cannot open " + args[1]);
    std::FILE* out = std::fopen(args[2].c_str(), "w");
    if (out == nullptr)
        return fail("cannot write " + args[2]);

    network->reset();
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        char* end = nullptr;
        errno = 0;
        const float x = std::strtof(line.c_str(), &end);
        if (end == line.c_str() || (errno == ERANGE && std::isinf(x)))
        {
            std::fclose(out);
            return fail(args[1] + ":" + std::to_string(lineNumber) + ": not a number");
        }
        std::fprintf(out, "%.9g\n", static_cast<double>(network->forward(x)));
    }
    if (std::fclose(out) != 0)
        return fail("cannot write " + args[2]);
    return 0;
}

const NetrenderMode aidaMode("--aida", "MODEL.json IN.csv OUT.csv", runAida);
} // namespace
