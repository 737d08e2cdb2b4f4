/*
 * Turns a mode's arguments into a ModeLine and prints the refusals and failures of the modes.
 * readModeLine first sorts the arguments into files and options, checking each value as it meets
 * it, and then checks the number of files and that the inputs exist. It works on a copy and moves
 * that into the caller's line at the very end, so a refusal leaves the line untouched.
 * readInputWav turns a WavError into the same kind of one-line refusal.
 */
#include "tools/netrender/Modes.h"

#include "neural/dsp/WavFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <utility>

namespace
{
namespace text
{
constexpr const char* unknownOption = "is not an option of this mode. Run quorvane-netrender --help for the options.";
constexpr const char* missingValue = "needs a value.";
constexpr const char* badBlock = "--block takes a whole number of samples from 1 to 8192, not";
constexpr const char* badRate = "--rate takes a sample rate in Hz from 8000 to 768000, not";
constexpr const char* wrongFileCount = "takes exactly these files:";
constexpr const char* noFile = "cannot find the file";
constexpr const char* badKernels = "--kernels takes baseline, avx2 or avx512, not";
constexpr const char* missingKernels = "this processor does not run the kernel set";
constexpr const char* unreadable = "cannot read the input file";
} // namespace text

constexpr int maxBlock = 8192;
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 768000.0;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The whole text as a decimal number, or NaN: "48000abc" or "" are not rates.
double wholeNumber(const std::string& s)
{
    // strtod skips leading white space by itself, so " 48000" would pass the end check below.
    if (s.empty() || s.find_first_of(" \t\n") != std::string::npos)
        return std::nan("");
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so a stale value would
    // spoil a good number. With it cleared, 1e999 comes out as NaN.
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 ? value : std::nan("");
}
} // namespace

int refuse(const char* flag, const std::string& message)
{
    std::fprintf(stderr, "quorvane-netrender %s: %s\n", flag, message.c_str());
    return refusedStatus;
}

int fail(const char* flag, const std::string& message)
{
    std::fprintf(stderr, "quorvane-netrender %s: %s\n", flag, message.c_str());
    return failedStatus;
}

bool readModeLine(const char* flag, const char* usage, const std::vector<std::string>& args, unsigned options,
                  std::size_t inputFiles, ModeLine& line)
{
    // Starts from the caller's line, so a default the mode set beforehand, such as its own block
    // size, holds when the option is not given.
    ModeLine read = line;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An empty argument or a lone "-" counts as a file.
        if (arg.size() < 2 || arg[0] != '-')
        {
            read.files.push_back(arg);
            continue;
        }
        // An option missing from the mode's mask is refused as unknown, even if another mode takes
        // it.
        const bool takesValue = (arg == "--block" && (options & blockOption) != 0)
                                || (arg == "--rate" && (options & rateOption) != 0)
                                || (arg == "--kernels" && (options & kernelsOption) != 0);
        if (arg == "--baseline" && (options & baselineOption) != 0)
        {
            // --baseline and --kernels set the same field, so the later one on the line decides
            // the kernels.
            read.baseline = true;
            read.kernels = neural::NamKernelPath::Baseline;
            continue;
        }
        if (! takesValue)
            return refuse(flag, quoted(arg) + " " + text::unknownOption), false;
        if (i + 1 >= args.size())
            return refuse(flag, arg + " " + text::missingValue), false;
        const auto& value = args[++i];
        const double number = wholeNumber(value);
        if (arg == "--kernels")
        {
            static constexpr std::pair<const char*, neural::NamKernelPath> names[] = {
                {"baseline", neural::NamKernelPath::Baseline},
                {"avx2", neural::NamKernelPath::Avx2},
                {"avx512", neural::NamKernelPath::Avx512}};
            const auto* named = std::find_if(std::begin(names), std::end(names),
                                             [&](const auto& entry) { return value == entry.first; });
            if (named == std::end(names))
                return refuse(flag, std::string(text::badKernels) + " " + quoted(value) + "."), false;
            if (! neural::namKernelsSupported(named->second))
                return refuse(flag, std::string(text::missingKernels) + " " + value + "."), false;
            read.kernels = named->second;
        }
        else if (arg == "--block")
        {
            // The range is tested in negated form because NaN fails both comparisons and so is
            // refused. The digit check also turns away spellings strtod accepts, such as 1e2 or
            // +64.
            if (! (number >= 1.0 && number <= maxBlock) || number != std::floor(number)
                || value.find_first_not_of("0123456789") != std::string::npos)
                return refuse(flag, std::string(text::badBlock) + " " + quoted(value) + "."), false;
            read.block = static_cast<int>(number);
        }
        else
        {
            // The negated form catches NaN here too. Unlike --block, an exponent is fine: 4.41e4
            // gives 44100.
            if (! (number >= lowestRate && number <= highestRate))
                return refuse(flag, std::string(text::badRate) + " " + quoted(value) + "."), false;
            read.rate = number;
        }
    }
    // The last file is the output; the ones before it must be there.
    if (read.files.size() != inputFiles + 1)
        return refuse(flag, std::string(text::wrongFileCount) + " " + usage), false;
    for (std::size_t i = 0; i < inputFiles; ++i)
    {
        std::error_code error;
        // The overload with an error code does not throw, so a path that cannot be examined is
        // refused as not found.
        if (! std::filesystem::is_regular_file(read.files[i], error))
            return refuse(flag, std::string(text::noFile) + " " + read.files[i] + "."), false;
    }
    line = std::move(read);
    return true;
}

bool readInputWav(const char* flag, const std::string& path, neural::WavData& into)
{
    try
    {
        into = neural::readWav(path);
        return true;
    }
    catch (const neural::WavError& error)
    {
        refuse(flag, std::string(text::unreadable) + " " + path + ": " + error.what() + ".");
        return false;
    }
}
