/*
 * Runs the netrender tool as a separate process and judges it by its exit status, its two output
 * streams and the file it writes. Each test that renders or expects a refusal first builds a set
 * of small inputs, good and bad, in the temporary home. Refused lines must end with status 2, one
 * line of error text and no output file; accepted ones with status 0 and the right number of
 * frames. The output path is shared, so tests that look at the file delete it before each run.
 */
#include "neural/dsp/WavFile.h"
#include "tests/neural/dsp/WavBytes.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace wav_bytes;

namespace
{
const std::string netrender = tool_process::toolPath("quorvane-netrender");

std::filesystem::path folder() { return quorvane_test::temporaryHome(); }

// A short mono 16-bit ramp; statedBytes lets the header claim more data than follows.
std::string rampWav(const std::string& name, int frames, int channels = 1, std::uint32_t statedBytes = 0)
{
    Bytes samples;
    // Samples are interleaved, so 20 frames of 3 channels take 60 values. The mask keeps each
    // value within 0 to 16383, positive in 16 bits: i = 442 gives 16354, and i = 443 gives 16391,
    // which wraps to 7.
    for (int i = 0; i < frames * channels; ++i)
        samples.u16(static_cast<std::uint32_t>((i * 37) & 0x3FFF));
    // Zero stands for the true size, for example 600 bytes for 300 mono frames.
    const auto stated = statedBytes != 0 ? statedBytes : static_cast<std::uint32_t>(samples.data.size());
    return writeFile(name, riff(Bytes().append(fmtChunk({1, channels, 48000, 16})).append(chunk("data", samples, stated))));
}

// The members are initialised in the order they are declared, so building one object writes the
// inputs afresh. The last two, missing and out, are only paths: nothing is created for them here.
struct Files
{
    std::string model = quorvane_test::fixturePath("nam/linear_bias.nam");
    std::string input = rampWav("in.wav", 300);
    std::string threeChannels = rampWav("three.wav", 20, 3);
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before its path is handed to another process. The two CSV members below rely on the
    // same thing.
    std::string notWav = [] {
        std::ofstream(folder() / "text.wav") << "not a WAV file\n";
        return (folder() / "text.wav").string();
    }();
    std::string csv = [] {
        std::ofstream(folder() / "x.csv") << "0.1\n0.2\n";
        return (folder() / "x.csv").string();
    }();
    // The first line is a valid number, so a reader that stopped checking after it would miss the
    // bad second line.
    std::string badCsv = [] {
        std::ofstream(folder() / "bad.csv") << "0.1\nabc\n";
        return (folder() / "bad.csv").string();
    }();
    std::string aida = quorvane_test::fixturePath("aida/keras_dense.json");
    std::string missing = (folder() / "missing.wav").string();
    std::string out = (folder() / "out.wav").string();
};

TEST(NetrenderCommandLine, RefusesBadLinesWithOneLineAndStatusTwoWritingNothing)
{
    const Files f;
    // The lines go from a missing or unknown mode, through missing and surplus arguments, to bad
    // option values and unusable inputs. 0 and 8193 lie just outside the block range. "64k" and
    // "1e3" begin with valid digits, so a number has to be parsed to its end. "AVX2" shows that
    // kernel names are case-sensitive. Some options are refused only because of the mode: --rate
    // with --nam, --baseline with --ir, --block with --aida.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"--frobnicate"},
        {"nam", f.model, f.input, f.out},
        {"--nam"},
        {"--nam", f.model, f.input},
        {"--nam", f.model, f.input, f.out, "extra.wav"},
        {"--nam", f.model, f.input, f.out, "--block"},
        {"--nam", f.model, f.input, f.out, "--block", "0"},
        {"--nam", f.model, f.input, f.out, "--block", "8193"},
        {"--nam", f.model, f.input, f.out, "--block", "64k"},
        {"--nam", f.model, f.input, f.out, "--block", "1e3"},
        {"--nam", f.model, f.input, f.out, "--block", "-64"},
        {"--nam", f.model, f.input, f.out, "--rate", "48000"},
        {"--nam", f.model, f.input, f.out, "--verbose"},
        {"--nam", f.missing, f.input, f.out},
        {"--nam", f.model, f.missing, f.out},
        {"--nam", f.model, f.threeChannels, f.out},
        {"--nam", f.model, f.notWav, f.out},
        {"--ir", f.threeChannels, f.input, f.out},
        {"--ir", f.input, f.threeChannels, f.out},
        {"--ir", f.input, f.input, f.out, "--block", "9000"},
        {"--ir", f.input, f.input, f.out, "--baseline"},
        {"--ir", f.input, f.input, f.out, "--kernels", "avx2"},
        {"--nam", f.model, f.input, f.out, "--kernels"},
        {"--nam", f.model, f.input, f.out, "--kernels", "avx"},
        {"--nam", f.model, f.input, f.out, "--kernels", "AVX2"},
        {"--aida", f.aida, f.csv, f.out, "--kernels", "sse"},
        {"--aida", f.aida, f.csv},
        {"--aida", f.missing, f.csv, f.out},
        {"--aida", f.aida, f.missing, f.out},
        {"--aida", f.aida, f.badCsv, f.out},
        {"--aida", f.aida, f.csv, f.out, "--block", "64"},
    };
    for (const auto& line : lines)
    {
        std::string shown;
        for (const auto& a : line)
            shown += " " + a;
        SCOPED_TRACE(shown);
        // A file left by an earlier line or test would make the last check fail for the wrong
        // line. Removing a file that is not there is no error.
        std::filesystem::remove(f.out);
        const auto run = tool_process::run(netrender, line);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(tool_process::isOneLine(run.err)) << run.err;
        EXPECT_FALSE(std::filesystem::exists(f.out));
    }
}

TEST(NetrenderCommandLine, NamesTheRefusedInputAndWhy)
{
    const Files f;
    const auto three = tool_process::run(netrender, {"--nam", f.model, f.threeChannels, f.out});
    EXPECT_NE(three.err.find(f.threeChannels), std::string::npos) << three.err;
    EXPECT_NE(three.err.find("3 channels"), std::string::npos) << three.err;
    const auto missing = tool_process::run(netrender, {"--nam", f.missing, f.input, f.out});
    EXPECT_NE(missing.err.find(f.missing), std::string::npos) << missing.err;
    // The message has to give both the refused value and the upper limit, so that the user can
    // correct the line from it alone.
    const auto block = tool_process::run(netrender, {"--ir", f.input, f.input, f.out, "--block", "9000"});
    EXPECT_NE(block.err.find("9000"), std::string::npos) << block.err;
    EXPECT_NE(block.err.find("8192"), std::string::npos) << block.err;
}

TEST(NetrenderCommandLine, TakesTheBlockBoundsThemselves)
{
    const Files f;
    // With 300 input frames, a block of 1 makes 300 calls' worth of blocks, while 8192 is larger
    // than the whole input and leaves a single short block. Neither may change the length of the
    // output.
    for (const char* block : {"1", "8192"})
    {
        SCOPED_TRACE(block);
        std::filesystem::remove(f.out);
        const auto run = tool_process::run(netrender, {"--nam", f.model, f.input, f.out, "--block", block});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(neural::readWav(f.out).info.frames, 300);
    }
}

TEST(NetrenderCommandLine, RendersAsMuchOfAnInputAsItHoldsWhateverItsHeaderClaims)
{
    const Files f;
    // 250 frames follow a header that claims close to 4 GiB.
    const auto claimsTooMuch = rampWav("claims.wav", 250, 1, 0xFFFFFFF0u);
    // The stated size of 4294967280 bytes would be 2147483640 mono 16-bit frames, yet only 500
    // bytes follow. The length must come from the data present, in both modes.
    for (const auto& line : std::vector<std::vector<std::string>>{{"--nam", f.model, claimsTooMuch, f.out},
                                                                  {"--ir", f.input, claimsTooMuch, f.out}})
    {
        SCOPED_TRACE(line.front());
        std::filesystem::remove(f.out);
        const auto run = tool_process::run(netrender, line);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(neural::readWav(f.out).info.frames, 250);
    }
}

TEST(NetrenderCommandLine, HelpGoesToStandardOutputWithEveryModeAndOption)
{
    // The third line lacks the arguments --nam needs, so it would end with status 2 if help did
    // not take precedence.
    for (const auto& line : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--nam", "--help"}})
    {
        SCOPED_TRACE(line.size());
        const auto run = tool_process::run(netrender, line);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        for (const char* word : {"--nam ", "--ir ", "--aida ", "--block N", "1 to 8192", "--rate R", "--baseline", "--kernels SET"})
            EXPECT_NE(run.out.find(word), std::string::npos) << word << " in\n" << run.out;
    }
}
} // namespace
