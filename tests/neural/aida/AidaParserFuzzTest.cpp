/*
 * Damages the fixture documents at random, parses each result, runs the network if there is one,
 * and sorts what happened into an Outcome. Mutator produces the damaged text, parseAndRun() does
 * one attempt, and runMutations() loops over the fixtures, sets the heap limit and turns the first
 * bad outcome into an exit code. The limited run takes place in a forked child, so a crash or an
 * exhausted limit there leaves the test process able to report it. A last test proves that the
 * limit itself works.
 */
#include "neural/aida/AidaParser.h"
#include "tests/neural/aida/AidaTestFiles.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

// Damaged AIDA-X documents: the parser returns a network, no network or an AidaParseError,
// and nothing else: no crash, no other exception, no undefined behaviour (run under the
// sanitizers), and, outside sanitizer builds, no parse whose heap grows beyond
// 8 × the document's size + 64 MiB. QUORVANE_FUZZ_ITERATIONS raises the default count.
namespace
{
using nlohmann::json;

constexpr bool kSanitized = quorvane_test::sanitized;

int iterationsPerFixture()
{
    // atoi gives 0 for text that isn't a number, so an unset, malformed, zero or negative value
    // falls back to 300.
    const char* value = std::getenv("QUORVANE_FUZZ_ITERATIONS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 300;
}

// Turns an intact document into a damaged one. With a fixed seed and the same calls in the same
// order, the sequence of damage repeats, so a failing mutation number can be found again.
class Mutator
{
public:
    explicit Mutator(unsigned seed) : random(seed) {}

    std::string mutate(const std::string& text, const json& document)
    {
        // One time in three the raw text is damaged, which often leaves invalid JSON. Otherwise
        // one to three edits are made to the parsed tree, so the text stays valid JSON and the
        // damage gets past the JSON reader to the network parser.
        if (pick(3) == 0)
            return mutateText(text);
        json copy = document;
        const int edits = 1 + pick(3);
        for (int i = 0; i < edits; ++i)
            mutateTree(copy);
        return copy.dump();
    }

private:
    // Gives 0 to n - 1, as both bounds of the distribution are included; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    std::string mutateText(std::string text)
    {
        static const std::string alphabet = "0123456789-+.eE[]{},:\" nultrfa";
        // A random position in the text, which must not be empty.
        const auto at = [&] { return static_cast<size_t>(pick(static_cast<int>(text.size()))); };
        switch (pick(4))
        {
            case 0:
                for (int i = 0, n = 1 + pick(8); i < n; ++i)
                    text[at()] = alphabet[static_cast<size_t>(pick(static_cast<int>(alphabet.size())))];
                break;
            case 1:
                // Removes up to 64 characters; erase stops at the end of the text.
                text.erase(at(), static_cast<size_t>(1 + pick(64)));
                break;
            case 2:
            {
                const size_t from = at();
                // Duplicates up to 256 characters at another position, which can repeat keys or
                // unbalance brackets.
                text.insert(at(), text.substr(from, static_cast<size_t>(1 + pick(256))));
                break;
            }
            default:
                // Cuts the text off at a position inside it, so at least one character is lost.
                text.resize(at());
        }
        return text;
    }

    // Picks a value likely to be wrong where it lands: another type, an empty container, zero, a
    // negative or an extreme number. 1e39 fits a double but not a float, 4294967296 is one past
    // the largest 32-bit unsigned integer, and 18446744073709551615 is the largest 64-bit one.
    json replacement()
    {
        switch (pick(14))
        {
            case 0: return "0.5";
            case 1: return nullptr;
            case 2: return json::array();
            case 3: return json::object();
            case 4: return 0;
            case 5: return -1;
            case 6: return 1025;
            case 7: return 65;
            case 8: return 4097;
            case 9: return 1e39;
            case 10: return 4294967296.0;
            case 11: return 18446744073709551615ull;
            case 12: return true;
            default: return pick(2) == 0 ? json(2) : json(json::array({3}));
        }
    }

    void mutateTree(json& root)
    {
        json* node = &root;
        json* parent = nullptr;
        std::string key;
        size_t index = 0;
        // Walks down from the root, stopping at each level with a chance of one in five, or at a
        // scalar or empty container. parent and key or index then tell where node hangs. parent
        // stays null if the walk ends at the root.
        while ((node->is_array() || node->is_object()) && ! node->empty() && pick(5) != 0)
        {
            parent = node;
            const auto n = static_cast<int>(node->size());
            auto it = node->begin();
            std::advance(it, pick(n));
            if (node->is_object())
                key = it.key();
            else
                index = static_cast<size_t>(std::distance(node->begin(), it));
            node = &*it;
        }
        // Half the draws replace the node outright. Erasing needs a parent and duplicating needs a
        // non-empty array; where that is lacking the node is replaced too, so an erase drawn at
        // the root replaces the whole document.
        const int operation = pick(4);
        if (operation == 0 && parent != nullptr)
        {
            if (parent->is_object())
                parent->erase(key);
            else
                parent->erase(index);
        }
        else if (operation == 1 && node->is_array() && ! node->empty())
            node->push_back((*node)[0]); // one entry too many
        else
            *node = replacement();
    }

    std::mt19937 random;
};

// The result of one attempt. handled covers invalid JSON, a refused document, no network, and a
// network that ran; the other two become exit codes 4 and 3.
enum class Outcome
{
    handled,
    foreignException,
    outOfMemory
};

Outcome parseAndRun(const std::string& text, std::string& message)
{
    try
    {
        // With exceptions turned off, invalid JSON comes back as a discarded value, so an
        // exception caught below doesn't stem from malformed text.
        const json document = json::parse(text, nullptr, false);
        if (document.is_discarded())
            return Outcome::handled;
        if (auto network = neural::parseAidaNetwork(document))
        {
            network->reset();
            // Runs a few steps as well, so a damaged size that slipped through parsing can show up
            // as a bad access. The input cycles through -0.3 to 0.3.
            for (int i = 0; i < 64; ++i)
                network->forward(0.1f * static_cast<float>(i % 7) - 0.3f);
            network->reset();
        }
        return Outcome::handled;
    }
    catch (const neural::AidaParseError&)
    {
        return Outcome::handled;
    }
    catch (const std::bad_alloc&)
    {
        // Both this handler and the one above must come before std::exception, or the general one
        // would take a failed allocation for a foreign exception.
        return Outcome::outOfMemory;
    }
    catch (const std::exception& error)
    {
        message = error.what();
        return Outcome::foreignException;
    }
}

// Reads the process's current data size from Linux's /proc, where it is given in kB; the 7 skips
// the "VmData:" label. Returns -1 if the line isn't found.
long long dataSegmentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0)
            return std::atoll(line.c_str() + 7) * 1024;
    return -1;
}

// Runs every mutation; returns 0 when all were handled. With limitHeap, each parse runs under
// a data-segment limit of its own budget, so a parse that needs more fails to allocate.
int runMutations(bool limitHeap)
{
    const int count = iterationsPerFixture();
    // A fixed start and one seed per fixture make the runs repeatable. The seeds follow the order
    // of fixtureNames(), so a reordered list changes each fixture's mutations.
    unsigned seed = 20240611;
    for (const auto& name : aida_test::fixtureNames())
    {
        const std::string text = aida_test::fixtureText(name);
        const json document = json::parse(text);
        Mutator mutator(seed++);
        for (int i = 0; i < count; ++i)
        {
            const std::string damaged = mutator.mutate(text, document);
            rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            if (limitHeap)
            {
                // For a damaged text of 100,000 bytes this is 800,000 + 67,108,864 = 67,908,864
                // bytes.
                const long long budget = 8LL * static_cast<long long>(damaged.size()) + (64LL << 20);
                // The limit applies to the whole data segment, so what the process already uses is
                // added to the budget. The hard limit stays open, so the soft one can be raised
                // again afterwards.
                rlimit limit{static_cast<rlim_t>(dataSegmentBytes() + budget), RLIM_INFINITY};
                // Keeps the earlier limits, to be put back right after the attempt, before
                // anything is reported.
                getrlimit(RLIMIT_DATA, &unlimited);
                setrlimit(RLIMIT_DATA, &limit);
            }
            std::string message;
            // The budget covers everything in this call: reading the JSON, building the network
            // and running it.
            const Outcome outcome = parseAndRun(damaged, message);
            if (limitHeap)
                setrlimit(RLIMIT_DATA, &unlimited);
            if (outcome != Outcome::handled)
            {
                std::fprintf(stderr, "%s mutation %d: %s\n%s\n", name.c_str(), i,
                             outcome == Outcome::outOfMemory ? "the parse outgrew its heap budget"
                                                             : ("an exception other than AidaParseError: " + message).c_str(),
                             damaged.substr(0, 2000).c_str());
                return outcome == Outcome::outOfMemory ? 3 : 4;
            }
        }
    }
    return 0;
}

TEST(AidaParserFuzz, DamagedDocumentsNeverCrashOrOutgrowTheirHeapBudget)
{
    if (kSanitized)
    {
        // The sanitizers reserve address space of their own: no data limit, but every access
        // is checked.
        EXPECT_EQ(runMutations(false), 0);
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without returning to the test framework, so only the parent
    // reports a result.
    if (child == 0)
        _exit(runMutations(true));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status means something only after a normal exit, so a death by signal is ruled out
    // first.
    ASSERT_TRUE(WIFEXITED(status)) << "the mutation run crashed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: a parse outgrew 8 × its size + 64 MiB; 4: a foreign exception";
}

TEST(AidaParserFuzz, HarnessOnlyTheHeapBudgetStopsAnAllocationPastIt)
{
    // The harness alone, no parse: an allocation far past the budget the mutation run sets
    // must fail under that limit, so that a parse outgrowing it would be caught.
    if (kSanitized)
        GTEST_SKIP() << "no data limit under the sanitizers";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Same base as in the mutation run, with the fixed 64 MiB part of its budget alone.
        rlimit limit{static_cast<rlim_t>(dataSegmentBytes() + (64LL << 20)), RLIM_INFINITY};
        setrlimit(RLIMIT_DATA, &limit);
        try
        {
            // 41,943,040 floats of 4 bytes each, well over twice the allowance.
            std::vector<float> tooMuch(static_cast<size_t>(40) << 20, 1.0f); // 160 MiB
            // Reached only if the allocation went through; both 0 and 1 fail the parent's check
            // for 3.
            _exit(tooMuch[12345] == 1.0f ? 0 : 1);
        }
        catch (const std::bad_alloc&)
        {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}
} // namespace
