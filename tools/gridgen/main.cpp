// quorvane-gridgen: measures the makeup-gain grids of the modulation and ambience engines and
// writes them as constant tables (engines/kit/MakeupGridData.h and .cpp).
//
//   quorvane-gridgen [--out DIR] [--threads N] [--engine NAME]...
//
// Without --engine every engine is measured; with it, the named ones are and the others keep
// their committed tables. Prints, per engine, the anchor reached, the largest change from the
// measurement, where the range fit found the extremes and, for an engine with a verbatim
// first slice, how far the measurement of that slice lies from it.
#include "AnchorFit.h"

#include "tools/gridmeasure/GridMeasure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace quorvane::grid;

// Command-line settings with their defaults; outDir is relative to the working directory, and an
// empty engine list selects all of them.
struct Options
{
    std::string outDir = "engines";
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::string> engines;
};

// Returns false for an unknown option, an option without its value or an unknown engine name, and
// main then prints the usage text. A repeated --engine adds to the list, while a repeated --out or
// --threads replaces the earlier value.
bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--out")
            options.outDir = argv[++i];
        else if (i + 1 < argc && arg == "--threads")
            options.threads = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && arg == "--engine")
            options.engines.emplace_back(argv[++i]);
        else
            return false;
    }
    // Names are checked before anything is measured, so a typing error doesn't surface after a
    // long run.
    for (const auto& name : options.engines)
        if (findGridEngine(name.c_str()) == nullptr)
        {
            std::fprintf(stderr, "unknown engine: %s\n", name.c_str());
            return false;
        }
    return true;
}

bool selected(const Options& options, const GridEngine& engine)
{
    return options.engines.empty()
           || std::find(options.engines.begin(), options.engines.end(), engine.name)
                  != options.engines.end();
}

// How far the measurement of the first slice lies from the verbatim one, in dB.
float verbatimResidual(const GridEngine& engine, int threads)
{
    // Slice 0 is measured point by point here because measuredSlice skips a verbatim slice and
    // would return zeros. The dry column stays at 0 dB without being rendered. The engine must
    // have a verbatim slice; main checks that.
    std::vector<double> measured(static_cast<size_t>(engine.sliceValues()), 0.0);
    std::vector<int> todo;
    for (int i = 0; i < engine.sliceValues(); ++i)
        if (!(engine.dryFirstColumn && i % engine.side == 0))
            todo.push_back(i);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each thread takes every threads-th entry: with 72 points and 8 threads, thread 0
            // renders entries 0, 8, ... 64. No two threads write the same element, so no lock is
            // needed, and t is captured by value because the loop goes on changing it.
            for (size_t k = static_cast<size_t>(t); k < todo.size(); k += static_cast<size_t>(threads))
                measured[static_cast<size_t>(todo[k])] =
                    measurePointDb(engine, 0, todo[k] / engine.side, todo[k] % engine.side);
        });
    // The values may be read only once all threads have finished.
    for (auto& thread : pool)
        thread.join();
    float worst = 0.0f;
    std::printf("  measured first slice minus the given one (dB):\n");
    for (int row = 0; row < engine.side; ++row)
    {
        std::printf("   ");
        for (int column = 0; column < engine.side; ++column)
        {
            const int i = row * engine.side + column;
            const float residual =
                static_cast<float>(measured[static_cast<size_t>(i)]) - engine.verbatimSlice0[i];
            worst = std::max(worst, std::fabs(residual));
            std::printf(" %+5.2f", residual);
        }
        std::printf("\n");
    }
    return worst;
}

// The whole stack measured, slice after slice (slices * side * side values).
std::vector<double> measureStack(const GridEngine& engine, int threads)
{
    std::vector<double> measured;
    for (int slice = 0; slice < engine.slices; ++slice)
    {
        const auto values = measuredSlice(engine, slice, threads);
        measured.insert(measured.end(), values.begin(), values.end());
        std::printf("  slice %d measured\n", slice);
        // Shows progress at once even when the output is buffered, as in a pipe.
        std::fflush(stdout);
    }
    return measured;
}

// Moves the measured extremes to the range's ends; reports where they were.
RangeFit fitRangeEnds(const GridEngine& engine, const std::vector<double>& measured)
{
    const auto centres = rangeExtremes(engine, measured);
    std::array<double, 2> values{};
    for (size_t k = 0; k < 2; ++k)
    {
        const LatticePoint p = centres[k];
        values[k] = measured[static_cast<size_t>((p.slice * engine.side + p.row) * engine.side + p.column)];
    }
    // The heights are solved together because each bump's tail reaches the other centre. With
    // errors of -0.10 and +0.20 dB and both tails 0.1, they come out as -0.121 and +0.212, not as
    // the errors themselves.
    const RangeFit fit = fitRange(engine, centres, values);
    const char* names[] = {"lowest", "highest"};
    const float ends[] = {engine.minDb, engine.maxDb};
    for (size_t k = 0; k < 2; ++k)
        std::printf("  %s measured point slice %d row %d column %d: %.3f dB to %.2f dB, bump %+.3f dB\n",
                    names[k], centres[k].slice, centres[k].row, centres[k].column, values[k],
                    static_cast<double>(ends[k]), fit.heights[k]);
    return fit;
}

// Turns the raw measurement into table values slice by slice; finishedSlice applies range bumps,
// pins, clamping and rounding. The anchor fit is left to the caller.
std::vector<float> generateStack(const GridEngine& engine, const std::vector<double>& measured)
{
    // Stays zero for an engine without a range fit; finishedSlice then ignores it although the
    // pointer isn't null.
    RangeFit fit{};
    if (engine.fitRangeEnds)
        fit = fitRangeEnds(engine, measured);
    std::vector<float> stack;
    std::vector<float> firstRow;
    for (int slice = 0; slice < engine.slices; ++slice)
    {
        const auto begin = measured.begin() + slice * engine.sliceValues();
        const std::vector<double> sliceMeasured(begin, begin + engine.sliceValues());
        const auto values = finishedSlice(engine, slice, sliceMeasured, firstRow, &fit);
        // Taken after finishing, so later slices of an engine with a rate-free first row receive
        // the pinned and rounded values. This is why slice 0 must come first.
        if (slice == 0)
            firstRow.assign(values.begin(), values.begin() + engine.side);
        stack.insert(stack.end(), values.begin(), values.end());
    }
    return stack;
}

// The largest distance of the finished stack from its measurement, over the measured points.
void printLargestChange(const GridEngine& engine, const std::vector<float>& stack,
                        const std::vector<double>& measured)
{
    double largest = 0.0;
    int at = 0;
    for (int i = 0; i < engine.values(); ++i)
    {
        // Undoes the index formula: with side 9, i = 200 gives slice 200 / 81 = 2, row 22 % 9 = 4
        // and column 2.
        const int slice = i / engine.sliceValues(), row = i / engine.side % engine.side, column = i % engine.side;
        const double change = static_cast<double>(stack[static_cast<size_t>(i)]) - measured[static_cast<size_t>(i)];
        // Unmeasured points hold 0.0 in the measurement and would pass for large changes. Sizes
        // are compared without sign, but the signed change is kept for printing; on a tie the
        // first point stays.
        if (isMeasured(engine, slice, row, column) && std::fabs(change) > std::fabs(largest))
        {
            largest = change;
            at = i;
        }
    }
    std::printf("  largest change from the measurement: %+.3f dB at slice %d row %d column %d\n", largest,
                at / engine.sliceValues(), at / engine.side % engine.side, at % engine.side);
}

// Writes a float literal with a fixed number of decimals, so 3.4 at two decimals becomes "3.40f".
std::string formatValue(float value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*ff", decimals, static_cast<double>(value));
    // "-0.00f" would read as a sign the value doesn't have.
    if (std::strtod(text, nullptr) == 0.0)
        std::snprintf(text, sizeof text, "%.*ff", decimals, 0.0);
    return text;
}

// Declares a table for each engine, measured in this run or not, because the file is replaced as a
// whole.
std::string header(const std::vector<GridEngine>& engines)
{
    std::ostringstream out;
    out << "#pragma once\n\n"
        << "// Generated by quorvane-gridgen from the engines' own output; regenerate, don't edit.\n"
        << "// Makeup-gain stacks in dB: square slices by the first knob, each stored row by row.\n"
        << "namespace quorvane\n{\n";
    for (const auto& e : engines)
        out << "// " << e.name << ": " << e.slices << " slices of " << e.side << " x " << e.side
            << ", " << e.layout << ".\n"
            << "extern const float " << e.tableName << "[" << e.slices << " * " << e.side << " * "
            << e.side << "];\n";
    out << "} // namespace quorvane\n";
    return out.str();
}

// stacks[k] must belong to engines[k] and hold slices * side * side values; nothing here checks
// it. The generated file includes its header because a namespace-scope const has internal linkage
// unless an extern declaration comes first.
std::string source(const std::vector<GridEngine>& engines,
                   const std::vector<std::vector<float>>& stacks)
{
    std::ostringstream out;
    out << "// Generated by quorvane-gridgen from the engines' own output; regenerate, don't edit.\n"
        << "#include \"engines/kit/MakeupGridData.h\"\n\n"
        << "namespace quorvane\n{\n";
    for (size_t k = 0; k < engines.size(); ++k)
    {
        const auto& e = engines[k];
        out << "const float " << e.tableName << "[" << e.slices << " * " << e.side << " * "
            << e.side << "] = {\n";
        for (int slice = 0; slice < e.slices; ++slice)
        {
            out << "    // slice " << slice << "\n";
            for (int row = 0; row < e.side; ++row)
            {
                out << "   ";
                for (int column = 0; column < e.side; ++column)
                    out << " "
                        << formatValue(stacks[k][static_cast<size_t>((slice * e.side + row) * e.side + column)],
                                       e.decimals)
                        << ",";
                out << "\n";
            }
        }
        out << "};\n";
        if (k + 1 < engines.size())
            out << "\n";
    }
    out << "} // namespace quorvane\n";
    return out.str();
}

// Replaces the file; binary mode keeps "\n" line ends on each platform. The directory must exist,
// since ofstream doesn't create one; a failed open gives false.
bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}
} // namespace

// Exits with 2 for bad arguments, 1 if a file can't be written and 0 on success. Nothing is
// written until all the engines are done, so a run stopped while measuring leaves the old tables
// in place.
int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::fprintf(stderr, "usage: quorvane-gridgen [--out DIR] [--threads N] [--engine NAME]...\n");
        return 2;
    }

    const auto& engines = gridEngines();
    std::vector<std::vector<float>> stacks;
    for (const auto& engine : engines)
    {
        if (!selected(options, engine))
        {
            // Still adds a stack, so that stacks and engines keep the same indices. The values are
            // the tables linked into this program: rebuild between two partial runs, or the second
            // writes back the old table of the engine the first one measured.
            stacks.emplace_back(engine.committed, engine.committed + engine.values());
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        std::printf("%s\n", engine.name);
        // The residual is computed before printf runs, so its table of differences appears above
        // this line.
        if (engine.verbatimSlice0 != nullptr)
            std::printf("  worst residual of the first slice: %.3f dB\n",
                        verbatimResidual(engine, options.threads));
        // These measurements are for the report; finishedSlice sets the pins.
        for (const Pin& pin : engine.pins)
            std::printf("  pin slice %d row %d column %d: measured %.3f dB, pinned %.2f dB\n",
                        pin.slice, pin.row, pin.column,
                        measurePointDb(engine, pin.slice, pin.row, pin.column), pin.dB);
        const auto measured = measureStack(engine, options.threads);
        auto stack = generateStack(engine, measured);
        // Must be read before fitAnchor, which changes the stack in place. It already includes the
        // range fit, pins and rounding.
        const float before = lookupStackDb(engine, stack.data(), engine.defaults.c1,
                                           engine.columnOfKnobs(engine.defaults), engine.defaults.c2);
        const float reached = fitAnchor(engine, stack);
        std::printf("  default knobs: %.3f dB measured, %.3f dB after the fit (anchor %.2f)\n",
                    before, reached, engine.anchorDb);
        // Comes after the anchor fit so that the reported change and range describe the values
        // that get written.
        printLargestChange(engine, stack, measured);
        // These iterators point into the stack, so they are used before it is moved away.
        const auto [low, high] = std::minmax_element(stack.begin(), stack.end());
        std::printf("  range %.2f .. %.2f dB, %.0f s\n", *low, *high,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        stacks.push_back(std::move(stack));
    }

    const std::string base = options.outDir + "/MakeupGridData";
    // The source isn't attempted if the header fails. The array sizes appear in both files, so
    // they belong together as a pair.
    if (!writeFile(base + ".h", header(engines)) || !writeFile(base + ".cpp", source(engines, stacks)))
    {
        std::fprintf(stderr, "could not write %s.h/.cpp\n", base.c_str());
        return 1;
    }
    std::printf("wrote %s.h and %s.cpp\n", base.c_str(), base.c_str());
    return 0;
}
