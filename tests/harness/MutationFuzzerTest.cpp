// The fuzzer itself: it passes a reader that behaves and fails one that crashes, hangs, grows,
// throws, writes outside its folder, leaves a file in it or breaks its refusal; and its
// mutations are repeatable and of every kind it promises.

#include "tests/support/MutationFuzzer.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using quorvane_test::FuzzOutcome;
using quorvane_test::FuzzReader;
using quorvane_test::FuzzRow;

// Valid JSON with a string, numbers, a list and a nested object; the readers below compare against
// it to tell the untouched seed from a mutation.
const std::string seed = R"({"name": "Plexi", "values": [1, 2.5, -3], "nested": {"on": true}})";

// Wraps one read function as a row. The function is captured by value, so the row can build its
// reader after this call has returned, and the one-second limit keeps the hanging row short.
FuzzRow rowOf(const std::string& name, std::function<FuzzOutcome(const std::string&, const fs::path&)> read)
{
    return {name, [read] {
                FuzzReader reader;
                reader.seeds = {seed};
                reader.read = read;
                reader.timeLimitSeconds = 1;
                return reader;
            }};
}

TEST(MutationFuzzer, AReaderThatBehavesPasses)
{
    // Writes a file and names it in its outcome, which is what separates it from "leaves_a_file"
    // below: that one writes too but returns an empty list.
    quorvane_test::runFuzzRow(rowOf("behaves", [](const std::string& input, const fs::path& folder) {
                                  std::ofstream(folder / "kept.json") << input;
                                  return FuzzOutcome {input != seed, {folder / "kept.json"}};
                              }),
                              200, 7);
}

// The rows the next test runs, one at a time (the expectation macro takes no local variables).
const FuzzRow* badRow = nullptr;

TEST(MutationFuzzer, EveryMisbehaviourFailsItsRow)
{
    // Each failure text is a part of the message the row must produce, so it pins the reason for
    // the failure and not just the fact of it.
    const struct
    {
        FuzzRow row;
        const char* failure;
    } cases[] = {
        {rowOf("crashes", [](const std::string& input, const fs::path&) {
             // The untouched seed gets through, so the first abort falls on the first mutated
             // input, iteration 1. Signal 6 is SIGABRT.
             if (input != seed)
                 std::abort();
             return FuzzOutcome {};
         }),
         "crashed with signal 6 at iteration 1"},
        {rowOf("hangs", [](const std::string& input, const fs::path&) {
             while (input != seed)
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             return FuzzOutcome {};
         }),
         "hung past its time limit"},
        {rowOf("grows", [](const std::string&, const fs::path&) {
             // 256 << 20 is 268,435,456 bytes. Filling them with ones touches the memory, and
             // reading one element back makes the result depend on the buffer.
             std::vector<char> tooMuch(std::size_t {256} << 20, 1);
             return FuzzOutcome {tooMuch[12345] != 1, {}};
         }),
         "data budget"},
        {rowOf("throws", [](const std::string&, const fs::path&) -> FuzzOutcome { throw std::out_of_range("index 9"); }),
         "an exception escaped the reader: index 9"},
        {rowOf("writes_outside", [](const std::string&, const fs::path&) {
             std::ofstream(fs::temp_directory_path() / "stray.json") << "{}";
             return FuzzOutcome {};
         }),
         "a file was written outside the reader's folder"},
        {rowOf("leaves_a_file", [](const std::string& input, const fs::path& folder) {
             std::ofstream(folder / "index.json.tmp") << input;
             return FuzzOutcome {true, {}};
         }),
         "a file was left in the reader's folder: index.json.tmp"},
        {rowOf("breaks_its_refusal", [](const std::string& input, const fs::path&) {
             // Only a mutation that changes the length trips this; one of equal length passes, so
             // the row may need several iterations to fail.
             if (input.size() != seed.size())
                 throw quorvane_test::FuzzBroken("a refusal without its sentence");
             return FuzzOutcome {};
         }),
         "the reader broke its refusal: a refusal without its sentence"},
    };
    for (const auto& c : cases)
    {
        badRow = &c.row;
        // A fuzz child comes through this same loop. It calls the rows bare, with the same two
        // numbers as the parent, because the expectation macro would catch the failures the child
        // is there to show.
        if (quorvane_test::isFuzzChild())
        {
            quorvane_test::runFuzzRow(*badRow, 50, 7);
            continue;
        }
        // Wants exactly one non-fatal failure, and one that contains the given text.
        EXPECT_NONFATAL_FAILURE(quorvane_test::runFuzzRow(*badRow, 50, 7), c.failure);
        std::error_code ignored;
        // Two levels up from the executable: for /build/bin/tests and the row "crashes" this is
        // /build/fuzz-failures/crashes-failure.bin.
        const auto kept = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "fuzz-failures" / (c.row.name + "-failure.bin");
        EXPECT_TRUE(fs::exists(kept)) << "the failing input of " << c.row.name << " is kept";
        // Removed so that a later run cannot find this file and pass without having kept its own.
        fs::remove(kept, ignored);
    }
}

TEST(MutationFuzzer, MutationsRepeatAndCoverEveryKind)
{
    FuzzReader reader;
    reader.seeds = {seed};
    // Equal seeds must give equal sequences, so both fuzzers are stepped together and compared at
    // each mutation.
    quorvane_test::MutationFuzzer first(11), second(11);
    // Each kind is recognised from the mutated text alone, and one text may count for several. A
    // truncation has to be a proper prefix of the seed. The bytes C0 AF are an overlong form and
    // ED A0 80 a surrogate, neither of which valid UTF-8 can contain.
    const struct
    {
        const char* kind;
        std::function<bool(const std::string&)> shows;
    } kinds[] = {
        {"a truncation", [](const std::string& m) { return m.size() < seed.size() && seed.compare(0, m.size(), m) == 0; }},
        {"a long run", [](const std::string& m) { return m.size() > seed.size() + 1000; }},
        {"deep nesting", [](const std::string& m) { return m.find("[[[[[[[[") != std::string::npos || m.find("<a><a><a>") != std::string::npos; }},
        {"a numeric extreme", [](const std::string& m) { return m.find("1e308") != std::string::npos || m.find("NaN") != std::string::npos; }},
        {"invalid UTF-8", [](const std::string& m) { return m.find("\xc0\xaf") != std::string::npos || m.find("\xed\xa0\x80") != std::string::npos; }},
        {"a zero byte", [](const std::string& m) { return m.find('\0') != std::string::npos; }},
    };
    std::vector<int> counts(std::size(kinds), 0);
    for (int i = 0; i < 3000; ++i)
    {
        const auto a = first.mutate(reader);
        // Stops at the first difference, since the two sequences would be out of step from there
        // on.
        ASSERT_EQ(a, second.mutate(reader)) << "mutation " << i;
        for (std::size_t k = 0; k < std::size(kinds); ++k)
            counts[k] += kinds[k].shows(a) ? 1 : 0;
    }
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        EXPECT_GT(counts[k], 20) << kinds[k].kind;
}
} // namespace
