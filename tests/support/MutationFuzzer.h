#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane_test
{
// What one call of a reader left: whether it refused the input in its documented way, and the
// files it may leave in its folder afterwards (anything else there is a leftover).
struct FuzzOutcome
{
    bool refused = false;
    std::vector<std::filesystem::path> kept;
};

// Thrown by a row when a reader answered outside its documented behaviour for bad input.
struct FuzzBroken : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One reader of outside data under the fuzzer.
struct FuzzReader
{
    std::vector<std::string> seeds;
    // Runs the reader on the input with a fresh, empty folder it may write into.
    std::function<FuzzOutcome(const std::string& input, const std::filesystem::path& folder)> read;
    // A mutation that knows the format's structure (zip entries, XML trees); empty for none.
    std::function<std::string(const std::string& seed, std::mt19937& random)> shape;
    int timeLimitSeconds = 10;
};

// A row of the table: its name and how to make its reader, which only the child process does.
struct FuzzRow
{
    std::string name;
    std::function<FuzzReader()> make;
};

// Byte flips, truncations, long runs, repeated and nested structure, numeric extremes, invalid
// UTF-8 and zero bytes over a seed; the same seed number gives the same sequence.
class MutationFuzzer
{
public:
    explicit MutationFuzzer(unsigned seed) : random(seed) {}

    std::string mutate(const FuzzReader& reader);
    std::mt19937& generator() { return random; }

private:
    int pick(int n);
    std::size_t at(const std::string& text);
    void mutateOnce(std::string& text, const FuzzReader& reader);

    std::mt19937 random;
};

// QUORVANE_FUZZ_ITERATIONS when set to a positive number, else the default.
int fuzzIterations(int defaultCount);

// The row's test body. In the test process it runs the row in a child process (a re-run of this
// test binary, filtered to the current test) and fails the test on a crash, a hang past the
// row's time limit, a sanitizer report, an escaped exception, an input that outgrew its data
// budget (8 x the input + 64 MiB), a broken refusal, a file written outside the reader's folder
// or one left in it. The failing input is kept as "<row>-failure.bin" in the fuzz output folder
// and named in the failure; QUORVANE_FUZZ_REPLAY=<file> runs that one input instead.
void runFuzzRow(const FuzzRow& row, int iterations, unsigned seed);

// Whether this process is such a child: a test that runs several rows lets each call through
// (the child runs its own row and ends) and checks nothing else.
bool isFuzzChild();
} // namespace quorvane_test
