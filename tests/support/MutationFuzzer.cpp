/*
 * Feeds mutated inputs to a reader in a child process and turns a crash, hang, excess memory use,
 * escaped exception or stray file into a test failure. runFuzzRow() forks and re-executes the test
 * binary with a filter for the current test; inside the child the same function is reached again
 * and goes into childMain(), which runs the loop. The two processes talk through environment
 * variables and small files: the current input and iteration number in the output folder, the
 * verdict and the statistics in the sandbox. MutationFuzzer builds the inputs from the reader's
 * seeds.
 */
#include "tests/support/MutationFuzzer.h"

#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reserves address space of its own, so a data limit would stop it,
// not the reader: its hooks count the live bytes instead and the peak is checked after each input.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);
extern "C" int __sanitizer_get_ownership(const volatile void*);
#endif

namespace fs = std::filesystem;

namespace quorvane_test
{
namespace
{
constexpr int kSlowdown = quorvane_test::sanitizedOr(1, 4);

// Its value is the sandbox path, and a non-empty value is what marks a process as the child.
constexpr const char* kChildVariable = "QUORVANE_FUZZ_CHILD";
constexpr const char* kChildRowVariable = "QUORVANE_FUZZ_CHILD_ROW";

#if defined(__SANITIZE_ADDRESS__)
// Blocks allocated before the hooks were installed are subtracted when freed, so the absolute
// count means little; childMain() uses the growth over a base value.
std::atomic<std::int64_t> liveBytes {0};
std::atomic<std::int64_t> peakBytes {0};

void onMalloc(const volatile void*, std::size_t size)
{
    const auto now = liveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) + static_cast<std::int64_t>(size);
    auto peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed))
    {
    }
}

void onFree(const volatile void* pointer)
{
    // A pointer that is not the allocator's is for the sanitizer to report, not for the count.
    if (pointer == nullptr || __sanitizer_get_ownership(pointer) == 0)
        return;
    liveBytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}
#else
// Reads the process's current data size. The label is 7 characters long and the value is in kB, so
// a line with 2048 gives 2097152 bytes. Without such a line the result is 0.
long long dataSegmentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0)
            return std::atoll(line.c_str() + 7) * 1024;
    return 0;
}
#endif

// A file that cannot be opened gives an empty string, which runFuzzRow() relies on when the child
// left no verdict or statistics.
std::string readWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWhole(const fs::path& file, const std::string& bytes)
{
    // Plain POSIX calls: the data limit may be in force, and the bytes must be on disk before
    // the reader runs, whatever it does next.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    for (std::size_t done = 0; done < bytes.size();)
    {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// The environment variable wins. Otherwise a binary at /b/bin/t gives /b/fuzz-failures, next to
// the folder that holds it, and the temp folder serves when the link cannot be read.
fs::path outputFolder()
{
    if (const char* folder = std::getenv("QUORVANE_FUZZ_OUT"); folder != nullptr && *folder != 0)
        return folder;
    std::error_code error;
    const auto self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::temp_directory_path() / "quorvane-fuzz" : self.parent_path().parent_path() / "fuzz-failures";
}

// Every file under the folder with its size and change time, less the skipped folder.
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, std::int64_t>>;

Snapshot snapshot(const fs::path& root, const fs::path& skipped)
{
    Snapshot files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        if (it->path() == skipped)
        {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code ignored;
        if (it->is_directory(ignored))
            continue;
        const auto stamp = it->last_write_time(ignored).time_since_epoch().count();
        files[it->path().string()] = {it->is_regular_file(ignored) ? it->file_size(ignored) : 0, static_cast<std::int64_t>(stamp)};
    }
    return files;
}

std::string changedFile(const Snapshot& before, const Snapshot& after)
{
    for (const auto& [path, stamp] : after)
        if (auto it = before.find(path); it == before.end() || it->second != stamp)
            return path;
    return {};
}

std::string printable(const std::string& bytes, std::size_t most = 160)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c < 127)
            text += static_cast<char>(c);
        else
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            text += escape;
        }
    }
    return bytes.size() > most ? text + "..." : text;
}

struct ChildRun
{
    fs::path sandbox;
    fs::path out;
    std::string row;
};

// The child's loop: one input after another, each with its own limits, until one fails.
int childMain(const FuzzRow& row, int iterations, unsigned seed, const ChildRun& run)
{
    const auto folder = run.sandbox / "folder";
    // Kept outside the sandbox, so the input survives the sandbox's removal and does not show up
    // in the check for stray files.
    const auto current = run.out / (run.row + ".current");
    const auto verdict = run.sandbox / "verdict";
    const auto fail = [&](const std::string& what, const std::string& input) {
        writeWhole(verdict, what + "\ninput (" + std::to_string(input.size()) + " bytes): " + printable(input));
        return 1;
    };

    FuzzReader reader = row.make();
    if (reader.seeds.empty() || !reader.read)
        return fail("the row has no seeds or no reader", {});

    std::vector<std::string> inputs;
    if (const char* replay = std::getenv("QUORVANE_FUZZ_REPLAY"); replay != nullptr && *replay != 0)
    {
        // A replay runs the given file once, as it is, in place of seeds and mutations. The
        // variable is inherited by the child, so the rows of the selected test read the same file.
        inputs.push_back(readWhole(replay));
        iterations = 1;
    }

#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
#endif
    MutationFuzzer fuzzer(seed);
    // The baseline is taken once, before the first input. The child's TMPDIR and working folder
    // lie inside the sandbox but outside folder, so a temporary file left there counts as a stray
    // one.
    const auto outside = snapshot(run.sandbox, folder);
    int refused = 0;
    double longestMs = 0;
    int longestAt = 0;
    // With 10 seeds and 1000 iterations, 0 to 9 run the seeds unchanged and 10 to 999 run
    // mutations; with fewer iterations than seeds the later seeds are not reached.
    for (int i = 0; i < iterations; ++i)
    {
        // The seeds themselves first, then mutations of them.
        const std::string input = !inputs.empty() ? inputs.front()
                                  : i < static_cast<int>(reader.seeds.size()) ? reader.seeds[static_cast<std::size_t>(i)]
                                                                               : fuzzer.mutate(reader);
        std::error_code ignored;
        // Each input starts with an empty folder, otherwise files kept by the previous one would
        // be reported as left behind.
        fs::remove_all(folder, ignored);
        fs::create_directories(folder, ignored);
        // Written before the reader starts, because a crash or a kill by the alarm leaves no
        // chance to do it afterwards.
        writeWhole(current, input);
        writeWhole(run.out / (run.row + ".iteration"), std::to_string(i));

        // The allowance is 8 bytes per input byte plus 64 MiB: an input of 1 MiB may use 72 MiB.
        const auto budget = 8 * static_cast<std::int64_t>(input.size()) + (std::int64_t{64} << 20);
#if defined(__SANITIZE_ADDRESS__)
        const auto base = liveBytes.load();
        peakBytes.store(base);
#elif !defined(__SANITIZE_THREAD__)
        rlimit unlimited {};
        getrlimit(RLIMIT_DATA, &unlimited);
        // Just the soft limit is lowered, counted from what the process holds now. The hard limit
        // stays, since an unprivileged process could not raise it again for the next input.
        const rlimit limit {static_cast<rlim_t>(dataSegmentBytes() + budget), unlimited.rlim_max};
        setrlimit(RLIMIT_DATA, &limit);
#endif
        std::string escaped;
        FuzzOutcome outcome;
        const auto start = std::chrono::steady_clock::now();
        // The default action of SIGALRM ends the process, which is how a reader that does not
        // return is stopped; the parent recognises the signal.
        alarm(static_cast<unsigned>(reader.timeLimitSeconds * kSlowdown));
        try
        {
            outcome = reader.read(input, folder);
        }
        catch (const FuzzBroken& broken)
        {
            escaped = std::string("the reader broke its refusal: ") + broken.what();
        }
        catch (const std::bad_alloc&)
        {
            // bad_alloc derives from std::exception, so its handler has to come before the general
            // one for the budget to be named.
            escaped = "the reader outgrew its data budget of " + std::to_string(budget) + " bytes";
        }
        catch (const std::exception& error)
        {
            escaped = std::string("an exception escaped the reader: ") + error.what();
        }
        catch (...)
        {
            escaped = "an exception of no standard type escaped the reader";
        }
        alarm(0);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
        if (escaped.empty() && peakBytes.load() - base > budget)
            escaped = "the reader outgrew its data budget of " + std::to_string(budget) + " bytes: its heap grew by "
                      + std::to_string(peakBytes.load() - base);
#elif !defined(__SANITIZE_THREAD__)
        // Lifted before the checks below, whose snapshots and messages allocate memory that is not
        // the reader's.
        setrlimit(RLIMIT_DATA, &unlimited);
#endif
        if (!escaped.empty())
            return fail("iteration " + std::to_string(i) + ": " + escaped, input);

        if (const auto written = changedFile(outside, snapshot(run.sandbox, folder)); !written.empty())
            return fail("iteration " + std::to_string(i) + ": a file was written outside the reader's folder: " + written, input);
        std::set<std::string> kept;
        for (const auto& file : outcome.kept)
            kept.insert(file.lexically_normal().string());
        // The rule is the same for refused and accepted inputs: a file that the outcome does not
        // list as kept is a failure.
        for (const auto& [path, stamp] : snapshot(folder, {}))
            if (kept.count(fs::path(path).lexically_normal().string()) == 0)
                return fail("iteration " + std::to_string(i) + std::string(outcome.refused ? " (refused)" : " (accepted)")
                                + ": a file was left in the reader's folder: " + fs::relative(path, folder).string(),
                            input);

        refused += outcome.refused ? 1 : 0;
        if (ms > longestMs)
        {
            longestMs = ms;
            longestAt = i;
        }
    }
    // Reached when no input failed. The parent reads these four numbers back in the same order,
    // and takes the file's absence as a sign that the loop did not finish.
    std::ostringstream stats;
    stats << iterations << ' ' << refused << ' ' << longestMs << ' ' << longestAt;
    writeWhole(run.sandbox / "stats", stats.str());
    std::error_code ignored;
    fs::remove(current, ignored);
    return 0;
}
} // namespace

// Gives 0 to n - 1. For n of 1 or less it returns 0 without drawing from random, which also keeps
// the distribution's range valid.
int MutationFuzzer::pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random); }

// A position from 0 to size() inclusive. The end is fine for insert, erase, substr and resize but
// not as an index, so callers that index take it modulo the size or test it first.
std::size_t MutationFuzzer::at(const std::string& text) { return static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)); }

// The seed list must not be empty; childMain() checks that before building the fuzzer. When the
// reader has a shape function, one input in four on average passes through it before the edits.
std::string MutationFuzzer::mutate(const FuzzReader& reader)
{
    std::string text = reader.seeds[static_cast<std::size_t>(pick(static_cast<int>(reader.seeds.size())))];
    if (reader.shape && pick(4) == 0)
        text = reader.shape(text, random);
    // Two times in three the count is 1, otherwise it is 1 to 4, so an input gets at least one
    // edit and at most four.
    for (int edits = 1 + (pick(3) == 0 ? pick(4) : 0); edits > 0; --edits)
        mutateOnce(text, reader);
    return text;
}

// Applies one of twelve edits with equal chance. size is the length before the edit. The text may
// be empty, after a truncation for example, so the cases that index check size or insert instead.
void MutationFuzzer::mutateOnce(std::string& text, const FuzzReader& reader)
{
    static const char* const numbers[] = {"1e308", "-1e308", "1e309", "-0", "0", "NaN", "nan", "Infinity", "-inf",
                                          "99999999999999999999999999", "-9223372036854775809", "9223372036854775807",
                                          "18446744073709551616", "4294967296", "2147483648", "-2147483649", "1e-400",
                                          "0.0000000000000000000000001", "-1", "65536", "1.5"};
    static const char* const badUtf8[] = {"\xc3", "\xff\xfe", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "\xe2\x82",
                                          "\x80", "\xf0\x9f\x98"};
    const auto size = text.size();
    switch (pick(12))
    {
        case 0: // bit flips
            for (int n = 1 + pick(8); n > 0 && size > 0; --n)
                text[at(text) % size] = static_cast<char>(text[at(text) % size] ^ (1 << pick(8)));
            break;
        case 1: // truncation
            text.resize(at(text));
            break;
        case 2: // a range gone
        {
            const auto from = at(text);
            text.erase(from, static_cast<std::size_t>(1 + pick(256)));
            break;
        }
        case 3: // a long run of one byte
        {
            const char bytes[] = {'A', '0', ' ', '\xff', '"', '9', '/', '.'};
            text.insert(at(text), std::string(static_cast<std::size_t>(1000 + pick(200000)), bytes[pick(8)]));
            break;
        }
        case 4: // a slice repeated many times: repeated entries, members, elements
        {
            const auto from = at(text);
            const auto slice = text.substr(from, static_cast<std::size_t>(1 + pick(96)));
            std::string repeated;
            for (int n = 2 + pick(4000); n > 0; --n)
                repeated += slice;
            text.insert(at(text), repeated);
            break;
        }
        case 5: // nesting: JSON arrays and objects, XML elements
        {
            const int depth = 1 + pick(20000);
            std::string open, close;
            switch (pick(3))
            {
                case 0:
                    for (int d = 0; d < depth; ++d)
                        open += '[', close += ']';
                    break;
                case 1:
                    for (int d = 0; d < depth; ++d)
                        open += "{\"a\":", close += '}';
                    break;
                default:
                    for (int d = 0; d < depth; ++d)
                        open += "<a>", close += "</a>";
            }
            const auto where = at(text);
            // Half of the time the closing part is left out: a depth of 2 gives [[]] or just [[.
            text.insert(where, open + (pick(2) == 0 ? close : std::string()));
            break;
        }
        case 6: // a number replaced by an extreme one
        {
            const std::string value = numbers[pick(static_cast<int>(std::size(numbers)))];
            // The search starts at a random position and can land inside a number: from position
            // 2, 1234 becomes 12 followed by the new value. A minus sign before the first digit is
            // not part of the match, so -5 replaced by -1 gives --1.
            auto from = text.find_first_of("0123456789", at(text));
            if (from == std::string::npos)
            {
                text.insert(at(text), value);
                break;
            }
            auto to = text.find_first_not_of("0123456789.eE+-", from);
            text.replace(from, (to == std::string::npos ? text.size() : to) - from, value);
            break;
        }
        case 7: // invalid UTF-8, inserted or written over
        {
            const std::string bytes = badUtf8[pick(static_cast<int>(std::size(badUtf8)))];
            const auto where = at(text);
            // Writing over keeps the length, so it is done just where the bytes fit before the
            // end.
            if (pick(2) == 0 || where + bytes.size() > size)
                text.insert(where, bytes);
            else
                text.replace(where, bytes.size(), bytes);
            break;
        }
        case 8: // zero bytes
        {
            const auto where = at(text);
            if (pick(2) == 0 || where >= size)
                text.insert(where, std::string(static_cast<std::size_t>(1 + pick(4)), '\0'));
            else
                text[where] = '\0';
            break;
        }
        case 9: // a binary field set to an extreme: sizes, counts and offsets of binary formats
        {
            // The minimum keeps size - width positive below for both widths.
            if (size < 8)
                break;
            const unsigned char patterns[][4] = {{0xff, 0xff, 0xff, 0xff}, {0xff, 0xff, 0xff, 0x7f}, {0x00, 0x00, 0x00, 0x80},
                                                 {0x00, 0x00, 0x00, 0x00}, {0xff, 0xff, 0x00, 0x00}, {0x01, 0x00, 0x00, 0x00}};
            const auto& p = patterns[pick(6)];
            const auto width = static_cast<std::size_t>(pick(2) == 0 ? 2 : 4);
            const auto where = static_cast<std::size_t>(pick(static_cast<int>(size - width)));
            for (std::size_t b = 0; b < width; ++b)
                text[where + b] = static_cast<char>(p[b]);
            break;
        }
        case 10: // spliced with another seed
        {
            const auto& other = reader.seeds[static_cast<std::size_t>(pick(static_cast<int>(reader.seeds.size())))];
            const auto from = static_cast<std::size_t>(pick(static_cast<int>(other.size()) + 1));
            text = text.substr(0, at(text)) + other.substr(from);
            break;
        }
        default: // a few random bytes written over
            for (int n = 1 + pick(4); n > 0 && size > 0; --n)
                text[at(text) % size] = static_cast<char>(pick(256));
    }
}

bool isFuzzChild()
{
    const char* child = std::getenv(kChildVariable);
    return child != nullptr && *child != 0;
}

int fuzzIterations(int defaultCount)
{
    const char* value = std::getenv("QUORVANE_FUZZ_ITERATIONS");
    // A value that atoi reads as zero or less, including text without a number, falls back to the
    // default.
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : defaultCount;
}

void runFuzzRow(const FuzzRow& row, int iterations, unsigned seed)
{
    const auto out = outputFolder();
    if (const char* child = std::getenv(kChildVariable); child != nullptr && *child != 0)
    {
        // A test may run several rows: the child runs the one it was started for.
        if (const char* wanted = std::getenv(kChildRowVariable); wanted == nullptr || row.name != wanted)
            return;
        std::fflush(nullptr);
        // _exit skips the rest of the test run, so the child reports through its files and exit
        // status; it does not flush stdio, hence the call before it.
        _exit(childMain(row, iterations, seed, {child, out, row.name}));
    }

    std::error_code error;
    fs::create_directories(out, error);
    ASSERT_FALSE(error) << out;
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / ("quorvane-fuzz-" + row.name + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path sandbox = pattern;
    for (const char* part : {"tmp", "cwd", "folder"})
        fs::create_directories(sandbox / part);

    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const std::string exe = fs::read_symlink("/proc/self/exe").string();

    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // A fresh process of this binary: its temporary HOME, its temp folder and its working
        // folder all inside the sandbox, so that every file it writes can be seen.
        setenv(kChildVariable, sandbox.c_str(), 1);
        setenv(kChildRowVariable, row.name.c_str(), 1);
        setenv("TMPDIR", (sandbox / "tmp").c_str(), 1);
        setenv("MALLOC_ARENA_MAX", "1", 1); // no 64 MiB arena per thread under the data limit
        if (chdir((sandbox / "cwd").c_str()) != 0)
            _exit(126);
        // execl returns only when it fails, so the line after it is reached just then; 126 and 127
        // appear as the child's exit status in the failure message.
        execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    const auto failure = out / (row.name + "-failure.bin");
    const auto current = out / (row.name + ".current");
    const auto verdict = readWhole(sandbox / "verdict");
    const auto stats = readWhole(sandbox / "stats");
    const auto progress = readWhole(out / (row.name + ".iteration"));
    fs::remove(out / (row.name + ".iteration"), error);
    // Status 0 alone is not enough: a child in which the filter matched no test would also exit
    // with 0, but without statistics.
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !stats.empty();
    // The input of a failed run gets a name of its own, so the next run's .current file does not
    // overwrite it.
    if (!clean && fs::exists(current))
        fs::rename(current, failure, error);
    fs::remove_all(sandbox, error);

    if (clean)
    {
        std::istringstream in(stats);
        int count = 0, refusedCount = 0, longestAt = 0;
        double longestMs = 0;
        in >> count >> refusedCount >> longestMs >> longestAt;
        std::printf("fuzz row %s: %d iterations, %d refused, longest %.1f ms (iteration %d)\n", row.name.c_str(), count,
                    refusedCount, longestMs, longestAt);
        testing::Test::RecordProperty("iterations", count);
        testing::Test::RecordProperty("longest_ms", static_cast<int>(longestMs));
        return;
    }
    std::string how;
    // SIGALRM comes from the alarm set around each read, so it is reported as a hang and not as a
    // crash.
    if (WIFSIGNALED(status))
        how = WTERMSIG(status) == SIGALRM ? "hung past its time limit" : "crashed with signal " + std::to_string(WTERMSIG(status));
    else
        how = "ended with status " + std::to_string(WEXITSTATUS(status));
    // A verdict from the loop already names its iteration; a child that was killed mid-read left
    // none, so the number comes from the progress file.
    if (verdict.empty() && !progress.empty())
        how += " at iteration " + progress;
    // This failure is non-fatal, so a test that runs several rows goes on to the next one.
    ADD_FAILURE() << "fuzz row " << row.name << ": the child " << how << " (a sanitizer report, if any, is above)\n"
                  << verdict << "\nthe failing input: " << failure.string()
                  << "\nreplay it: QUORVANE_FUZZ_REPLAY=" << failure.string() << " " << exe << " " << filter;
}
} // namespace quorvane_test
