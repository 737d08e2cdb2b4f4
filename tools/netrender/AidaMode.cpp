/*
 * Runs a network described in JSON over a text file of numbers, as one mode of a command-line
 * tool. The constant at the end ties the flag and its help texts to runAida, which nothing else
 * here calls. A run chooses the kernels, parses the model, opens the input and only then creates
 * the output, so a failure in an earlier step leaves an existing output file untouched. One
 * network instance then takes the values in line order.
 */
#include "neural/aida/AidaKernels.h"
#include "neural/aida/AidaParser.h"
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
constexpr const char* aidaFlag = "--aida";
constexpr const char* aidaUsage = "MODEL.json IN.csv OUT.csv [--kernels SET]";
constexpr const char* aidaAbout = "one model output per input line, at full float precision";
constexpr const char* cannotOpen = "cannot open";
constexpr const char* cannotWrite = "cannot write";
constexpr const char* notANumber = "not a number";
constexpr const char* notALayerList =
    "not a layer list this runtime runs (no \"in_shape\" or \"layers\" array, or an unknown layer type)";

// The :: is needed: this overload hides the global one, so an unqualified call with two arguments
// would not compile.
int fail(const std::string& message) { return ::fail(aidaFlag, message); }

int runAida(const std::vector<std::string>& lineArgs)
{
    ModeLine command;
    if (! readModeLine(aidaFlag, aidaUsage, lineArgs, kernelsOption, 2, command))
        return refusedStatus;
    // Before any network runs; the line has checked that this processor runs the set.
    if (command.kernels == neural::NamKernelPath::Baseline)
        neural::aida::useKernels(neural::aida::baselineKernels());
    else if (command.kernels == neural::NamKernelPath::Avx2)
        neural::aida::useKernels(*neural::aida::avx2Kernels());
    else if (command.kernels == neural::NamKernelPath::Avx512)
        neural::aida::useKernels(*neural::aida::avx512Kernels());
    const auto& args = command.files;

    std::ifstream modelFile(args[0], std::ios::binary);
    if (! modelFile)
        return refuse(aidaFlag, std::string(cannotOpen) + " " + args[0]);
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
    // The parser refuses in two ways: by an exception, caught above, or by returning null, which
    // carries no text of its own and so gets a fixed message.
    if (! network)
        return fail(args[0] + ": " + notALayerList);

    std::ifstream in(args[1]);
    if (! in)
        return refuse(aidaFlag, std::string(cannotOpen) + " " + args[1]);
    std::FILE* out = std::fopen(args[2].c_str(), "w");
    if (out == nullptr)
        return fail(std::string(cannotWrite) + " " + args[2]);

    network->reset();
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++lineNumber;
        // Blank lines give no output but are counted, so an error names the line as an editor
        // shows it.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        char* end = nullptr;
        // strtof sets errno on a range error but never clears it, so an old ERANGE could otherwise
        // be taken for this line's.
        errno = 0;
        const float x = std::strtof(line.c_str(), &end);
        // An unmoved end means no number was found. ERANGE alone is not enough to refuse, since
        // underflow may set it too: 1e50 becomes infinite and is refused, while 1e-50 is accepted.
        if (end == line.c_str() || (errno == ERANGE && std::isinf(x)))
        {
            // A partial output would pass for a render.
            std::fclose(out);
            std::remove(args[2].c_str());
            return refuse(aidaFlag, args[1] + ":" + std::to_string(lineNumber) + ": " + notANumber);
        }
        // Nine significant digits are enough to read back the identical float.
        std::fprintf(out, "%.9g\n", static_cast<double>(network->forward(x)));
    }
    // Buffered output may reach the disk only here, so a full disk can first show up as a failed
    // close.
    if (std::fclose(out) != 0)
        return fail(std::string(cannotWrite) + " " + args[2]);
    return 0;
}

const NetrenderMode aidaMode(aidaFlag, aidaUsage, aidaAbout, runAida);
} // namespace
