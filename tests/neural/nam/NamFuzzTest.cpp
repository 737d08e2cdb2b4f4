// Damaged and hostile documents: only the documented errors leave the runtime (validation
// error, std::runtime_error, the JSON library's type errors), nothing crashes or reads out of
// bounds (run it under the address sanitizer build too), and a build's heap stays bounded.

#include "tests/neural/nam/NamTestSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <typeinfo>

namespace
{
using nlohmann::json;

// Reads in binary mode so that the bytes to be cut or damaged are those of the file.
std::string fixtureText(const std::string& model)
{
    std::ifstream file(nam_test::fixture(model + ".nam"), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// How one attempt ended; anything but these is a test failure.
enum class Outcome
{
    Played,
    NoNetwork,
    ValidationError,
    JsonTypeError,
    RuntimeError,
};

// Takes one text through parsing, building, reset and processing, and reports how far it got. An
// exception outside the documented kinds is recorded as a test failure, but the function still
// returns, so the remaining mutations run.
Outcome attempt(const std::string& text)
{
    try
    {
        const auto document = neural::parseNamDocument(text);
        auto network = neural::buildNamNetwork(document);
        // The builder can return no network without throwing, which is counted apart from the
        // errors.
        if (!network)
            return Outcome::NoNetwork;
        network->reset(48000.0, 64);
        std::vector<float> in(256), out(256);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        // One call passes 256 samples although reset was given a block of 64, so the network must
        // also cope with a call longer than that.
        network->process(in.data(), out.data(), 256);
        // Damaged weights may change the sound, but a network that was accepted must not produce
        // NaN or infinity.
        for (const float y : out)
            EXPECT_TRUE(std::isfinite(y));
        return Outcome::Played;
    }
    catch (const neural::NamValidationError&)
    {
        return Outcome::ValidationError;
    }
    catch (const json::type_error&)
    {
        // type_error derives from json::exception, so it has to be caught before the general
        // handler below, which treats the library's other errors as failures.
        return Outcome::JsonTypeError;
    }
    catch (const json::exception& error)
    {
        ADD_FAILURE() << "a JSON library error other than a type error: " << error.what();
    }
    catch (const std::runtime_error&)
    {
        return Outcome::RuntimeError;
    }
    catch (const std::exception& error)
    {
        ADD_FAILURE() << typeid(error).name() << ": " << error.what();
    }
    // Reached only from the two handlers that have already recorded a failure, so the value
    // matters just for the tally.
    return Outcome::RuntimeError;
}

// Counts the outcomes of many attempts, so a test can say that its mutations reached the builder.
struct Tally
{
    std::map<Outcome, int> counts;
    void operator()(const std::string& text) { ++counts[attempt(text)]; }
    // An outcome that never occurred reads as 0; calling at() without the check would throw for
    // it.
    int operator[](Outcome o) const { return counts.count(o) ? counts.at(o) : 0; }
};

const std::vector<std::string> smallModels = {"wavenet_tiny", "wavenet_gated", "lstm_1x3",
                                              "lstm_2x8",     "convnet_bn",    "linear_bias"};

TEST(NamFuzz, TruncatedDocumentsFailCleanly)
{
    Tally tally;
    for (const auto& model : smallModels)
    {
        const auto text = fixtureText(model);
        // The step grows with the position: below 50 every length is tried, starting with the
        // empty text, while a cut at 1000 is followed by one at 1021. This covers the start
        // densely without parsing a long file at each length.
        for (std::size_t cut = 0; cut < text.size(); cut += 1 + cut / 50)
            tally(text.substr(0, cut));
    }
    const auto standard = fixtureText("standard");
    for (std::size_t cut = 0; cut < standard.size(); cut += 4099)
        tally(standard.substr(0, cut));
    // A cut inside the root object leaves it unclosed, which is a validation error. The bound
    // guards against a run that tested almost nothing.
    EXPECT_GT(tally[Outcome::ValidationError], 100);
}

TEST(NamFuzz, RandomByteDamageFailsCleanlyOrPlays)
{
    // The fixed seed makes the engine's sequence repeatable, so a failure can be reproduced with
    // the same standard library.
    std::mt19937 random(20241221);
    // Mostly characters that mean something in JSON: brackets, quotes, digits, signs and the
    // letters of true, false and null. A hit can therefore change structure or values and not just
    // spoil a name.
    const std::string alphabet = "{}[]\",:0123456789-+.eE tfnul\\x\x01";
    Tally tally;
    for (const auto& model : smallModels)
    {
        const auto text = fixtureText(model);
        // Both bounds are inclusive, hence the - 1. The text must not be empty, as the unsigned
        // size would wrap around.
        std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
        std::uniform_int_distribution<std::size_t> what(0, alphabet.size() - 1);
        for (int trial = 0; trial < 400; ++trial)
        {
            auto damaged = text;
            // Trials cycle through 1, 2, 3 and 4 hits. Two hits may fall on the same byte, or
            // write the character that was already there.
            for (int hits = 1 + trial % 4; hits > 0; --hits)
                damaged[where(random)] = alphabet[what(random)];
            tally(damaged);
        }
    }
    // Without this bound the test could pass with every mutation stopped by the parser, and the
    // builder would never see damaged values.
    EXPECT_GT(tally[Outcome::Played] + tally[Outcome::RuntimeError], 100);
}

// Every value in the config (and the top-level fields) replaced in turn by hostile values.
TEST(NamFuzz, HostileValuesAnywhereInTheDocumentFailCleanly)
{
    // 200 wraps around an empty array give 201 levels, a depth that dump() and the parser have to
    // handle at each place it is inserted.
    json deep = json::array();
    for (int i = 0; i < 200; ++i)
        deep = json::array({deep});
    // Mixes wrong types, the limits of 64-bit integers, doubles far beyond the integer range, and
    // sizes one above a power of two, such as 257 and 65537.
    const std::vector<json> hostile = {
        "x", json::array(), json::object(), nullptr, true, -1, 0, 1, 2, 3, 1.5, -0.0, 1e300, -1e300, 1e18,
        9223372036854775807LL, std::numeric_limits<std::int64_t>::min(), 18446744073709551615ULL, 257, 65537,
        1048577, json::array({1, 2, 3}), json::array({"a"}), deep};

    Tally tally;
    for (const auto& model : smallModels)
    {
        const json original = json::parse(fixtureText(model));
        std::vector<json::json_pointer> pointers; // every value but the weights' elements
        // A std::function, because the lambda has to call itself. The weights array is collected
        // as one value, but its elements are not, since each of them would add a full round of
        // hostile values.
        std::function<void(const json&, const json::json_pointer&)> collect = [&](const json& v, const json::json_pointer& at) {
            pointers.push_back(at);
            if (v.is_object())
                for (const auto& [key, child] : v.items())
                    collect(child, at / key);
            else if (v.is_array() && at.to_string().rfind("/weights", 0) != 0)
                for (std::size_t i = 0; i < v.size(); ++i)
                    collect(v[i], at / std::to_string(i));
        };
        collect(original, json::json_pointer());
        for (const auto& pointer : pointers)
        {
            if (pointer.empty())
                continue;
            for (const auto& value : hostile)
            {
                // Starts from a fresh copy each time, so a document carries one fault and an early
                // error cannot mask a later one.
                json damaged = original;
                damaged[pointer] = value;
                tally(damaged.dump());
            }
            json removed = original;
            // A reference into the copy, so erasing from it changes the document that is dumped
            // below. Array elements are erased by index, which the pointer holds as text, and
            // object members by key.
            json& parent = removed[pointer.parent_pointer()];
            if (parent.is_array())
                parent.erase(std::stoul(pointer.back()));
            else
                parent.erase(pointer.back());
            tally(removed.dump());
        }
        // One weight more and less, and a weight beyond float range.
        for (const int change : {-1, 1})
        {
            json damaged = original;
            if (change < 0)
                damaged["weights"].erase(damaged["weights"].size() - 1);
            else
                damaged["weights"].push_back(0.5);
            // A weight count that is off by one in either direction must be refused, not padded or
            // ignored.
            EXPECT_EQ(attempt(damaged.dump()), Outcome::RuntimeError) << model;
        }
        json huge = original;
        // 1e39 is finite as a double, so dump() writes it as a number and the fault appears when
        // it is converted to float.
        huge["weights"][0] = 1e39;
        EXPECT_EQ(attempt(huge.dump()), Outcome::RuntimeError) << model;
    }
    EXPECT_GT(tally[Outcome::RuntimeError], 1000);
    EXPECT_GT(tally[Outcome::JsonTypeError] + tally[Outcome::ValidationError], 50);
}

TEST(NamFuzz, AbsurdSizesAreRefusedBeforeAnythingIsAllocated)
{
    // Configs that would take terabytes: the count check in 64 bits refuses them at once.
    const json config = {{"layers", json::array({{{"input_size", 1}, {"condition_size", 1}, {"head_size", 256},
                                                   {"channels", 256}, {"kernel_size", 64},
                                                   {"dilations", std::vector<int>(256, 4)}, {"activation", "Tanh"},
                                                   {"gated", true}, {"head_bias", true}}})},
                         {"head", nullptr}};
    // A single weight cannot match such a config, so the builder has to compare counts before it
    // sizes any storage from the declared numbers.
    json document = {{"version", "0.5.4"}, {"architecture", "WaveNet"}, {"config", config}, {"weights", {1.0}}};
    EXPECT_EQ(attempt(document.dump()), Outcome::RuntimeError);
    for (auto& array : document["config"]["layers"])
        array["head_size"] = 1;
    // With a kernel of 64, a dilation of 65536 spans 63 × 65536 = 4128768 samples in one layer,
    // and there are 256 layers of 256 channels. Here the history would be huge as well as the
    // weights.
    document["config"]["layers"][0]["dilations"] = std::vector<int>(256, 65536);
    EXPECT_EQ(attempt(document.dump()), Outcome::RuntimeError);
    const json lstm = {{"version", "0.5.4"}, {"architecture", "LSTM"},
                       {"config", {{"num_layers", 64}, {"input_size", 1}, {"hidden_size", 4096}}}, {"weights", {1.0}}};
    EXPECT_EQ(attempt(lstm.dump()), Outcome::RuntimeError);
}

// ---- Heap bound of a build: 8 × the document's size + 64 MiB ----

std::size_t dataSegmentBytes()
{
    // The line looks like "VmData:   1234 kB". Skipping 7 characters leaves the number, stoull
    // ignores the blanks before it and the unit after it, and 1024 turns it into bytes. Without
    // such a line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Runs body in a child process whose data segment (heap and anonymous maps) may grow by at
// most `budget` bytes; true when the child ended normally within it.
bool runsWithin(std::size_t budget, const std::function<void()>& body)
{
    // Empties the stdio buffers first, so the child does not inherit pending output that could be
    // written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        // Measured inside the child, which starts with a copy of the parent's memory. The test
        // texts held there are thus part of the baseline and do not use up the budget.
        const rlim_t limit = dataSegmentBytes() + budget;
        const rlimit data = {limit, limit};
        setrlimit(RLIMIT_DATA, &data);
        try
        {
            body();
        }
        catch (const std::bad_alloc&)
        {
            // A distinct exit code, so running out of memory is not confused with the other
            // exceptions, which may be a proper refusal of the document and count as a normal end.
            _exit(3);
        }
        catch (...)
        {
        }
        // _exit skips static destructors and exit handlers, which belong to the parent's test run.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal did not exit normally, so a crash also gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Builds the text directly, with no JSON tree in between. A count of 3 gives "[0,0,0]", in general
// 2 × count + 1 characters, and 0 gives "[]".
std::string zeros(std::size_t count)
{
    std::string list;
    list.reserve(2 * count + 2);
    list += "[";
    for (std::size_t i = 0; i < count; ++i)
        list += i ? ",0" : "0";
    return list + "]";
}

TEST(NamFuzz, ABuildsPeakHeapStaysBelowEightTimesTheDocumentPlus64MiB)
{
    if (!quorvane_test::AllocationGuard::counts())
        GTEST_SKIP() << "sanitizer builds map their own memory";

    // The measurement itself: a child that needs more than its budget fails.
    ASSERT_FALSE(runsWithin(std::size_t{16} << 20, [] {
        std::vector<char> big(std::size_t{64} << 20, 1);
        // The volatile copy keeps the 64 MiB vector from being optimized away, which would let the
        // child pass its 16 MiB budget.
        volatile char sink = big[12345];
        (void) sink;
    }));

    // One channel everywhere pads worst; 256 × 256 such layers with their exact weight count.
    json thinLayer = {{"input_size", 1}, {"condition_size", 1}, {"head_size", 1}, {"channels", 1},
                      {"kernel_size", 1}, {"dilations", std::vector<int>(256, 1)}, {"activation", "Tanh"},
                      {"gated", false}, {"head_bias", true}};
    json thin = {{"version", "0.5.4"}, {"architecture", "WaveNet"},
                 {"config", {{"layers", std::vector<json>(256, thinLayer)}, {"head", nullptr}}}};
    // Each layer array takes 3 + 256 × 5 = 1283 weights, so 256 of them and the final one make
    // 328449. The count has to be exact, or the builder would refuse the document before
    // allocating the layers.
    const std::size_t thinCount = 256 * (1 + 1 + 1 + 256 * 5) + 1;

    std::string bulk = R"({"version": "0.5.4", "architecture": "Linear", "config": {}, "weights": [], "junk": [)";
    for (int i = 0; i < 3000000; ++i)
        bulk += "{},";
    bulk += "{}]}";

    // Each document is large in a different way: a real capture, padding per layer, sheer weight
    // count, many tiny tree nodes, and one long string. The thin one gets its weights inserted
    // just before the closing brace of the dumped root.
    const struct
    {
        const char* what;
        std::string text;
    } documents[] = {
        {"standard.nam", fixtureText("standard")},
        {"the thinnest WaveNet", thin.dump().insert(thin.dump().size() - 1, ",\"weights\":" + zeros(thinCount))},
        {"ten million weights", R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1048576,
             "bias": true}, "weights": )" + zeros(10000000) + "}"},
        {"nine megabytes of empty objects", bulk},
        {"a 40 MB name", R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1, "bias": false},
             "weights": [1], "metadata": {"name": ")" + std::string(40u << 20, 'n') + "\"}}"},
    };
    const auto path = std::filesystem::temp_directory_path() / "nam_fuzz_heap.nam";
    for (const auto& d : documents)
    {
        std::ofstream(path, std::ios::binary) << d.text;
        // Ten million weights take about 20 MB of text, so that child may grow by roughly 160 MB
        // plus 64 MiB.
        const std::size_t budget = 8 * d.text.size() + (std::size_t{64} << 20);
        EXPECT_TRUE(runsWithin(budget, [&] {
            const auto document = neural::readNamDocument(path);
            (void) neural::buildNamNetwork(document);
        })) << d.what << " (" << d.text.size() << " bytes)";
    }
    std::filesystem::remove(path);
}
} // namespace
