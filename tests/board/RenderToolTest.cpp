/*
 * Runs the command-line renderer as a separate process and judges it by its exit status, its two
 * output streams and the WAV file it leaves. Helpers write the input files to a temporary folder
 * and read the result back. The tests cover refused command lines and their messages, accepted
 * limits, an input with a false header and the help text. Status 0 means success and 2 a refusal.
 * Runs within a test share one output path, so the loops that look at the file delete it before
 * each run.
 */
#include "neural/dsp/WavFile.h"
#include "tests/neural/dsp/WavBytes.h"
#include "tests/support/BoardFactory.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace wav_bytes;

namespace
{
const std::string render = tool_process::toolPath("quorvane-render");

std::filesystem::path folder() { return quorvane_test::temporaryHome(); }

// A mono (or wider) 16-bit tone; statedBytes lets the header claim more data than follows.
std::string toneWav(const std::string& name, int frames, int channels = 1, std::uint32_t statedBytes = 0)
{
    Bytes samples;
    // The index runs over interleaved samples, so with several channels each one gets different
    // values. The mask keeps the low 16 bits of a negative sample: -1 is written as 0xFFFF.
    for (int i = 0; i < frames * channels; ++i)
        samples.u16(static_cast<std::uint32_t>(static_cast<std::int16_t>(8000.0 * std::sin(i * 0.07))) & 0xFFFFu);
    // Zero stands for the true size, so this helper cannot make a header that claims zero bytes.
    const auto stated = statedBytes != 0 ? statedBytes : static_cast<std::uint32_t>(samples.data.size());
    return writeFile(name, riff(Bytes().append(fmtChunk({1, channels, 48000, 16})).append(chunk("data", samples, stated))));
}

std::string textFile(const std::string& name, const std::string& content)
{
    const auto path = (folder() / name).string();
    // The stream is a temporary that closes at the end of the statement, so the content is on file
    // before another process opens it.
    std::ofstream(path) << content;
    return path;
}

// Joins the arguments for the failure trace, each after a space; an empty command line gives empty
// text.
std::string shown(const std::vector<std::string>& line)
{
    std::string text;
    for (const auto& a : line)
        text += " " + a;
    return text;
}

// Largest absolute sample over all channels. A file without samples also gives 0.
float peakOf(const std::string& wavPath)
{
    float peak = 0.0f;
    for (const auto& channel : neural::readWav(wavPath).channels)
        for (float x : channel)
            peak = std::max(peak, std::abs(x));
    return peak;
}

TEST(RenderTool, RefusesBadLinesWithOneLineAndStatusTwoWritingNothing)
{
    const auto in = toneWav("in.wav", 300);
    const auto three = toneWav("three.wav", 20, 3);
    const auto notWav = textFile("text.wav", "not a WAV file\n");
    const auto broken = textFile("broken.nam", "{\"version\": ");
    const auto missing = (folder() / "missing.wav").string();
    const auto out = (folder() / "out.wav").string();
    // Numbers must be consumed to the end: 1x, 0x10 and 64k start with valid digits but are
    // refused, and 1e999 is too large for a double. Values just past a limit, such as 12.5 for a
    // maximum of 12 or a block of 8193, are refused, not clamped.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {in},
        {in, out, "third.wav"},
        {in, out, "--frobnicate", "1"},
        {in, out, "--set"},
        {in, out, "--set", "master"},
        {in, out, "--set", "master=abc"},
        {in, out, "--set", "master=1x"},
        {in, out, "--set", "master="},
        {in, out, "--set", "master=0x10"},
        {in, out, "--set", "master=1e999"},
        {in, out, "--set", "master=12.5"},
        {in, out, "--set", "master=-30"},
        {in, out, "--set", "ravolt_k1=1.01"},
        {in, out, "--set", "pos0=8"},
        {in, out, "--set", "galdris:gate=3"},
        {in, out, "--set", "nosuch=0"},
        {in, out, "--set", "galdris:nosuch=0"},
        {in, out, "--set", "galdris:=0"},
        {in, out, "--set", "=0"},
        {in, out, "--block", "0"},
        {in, out, "--block", "8193"},
        {in, out, "--block", "64k"},
        {in, out, "--block", "-1"},
        {in, out, "--block"},
        {in, out, "--wrapper", "au"},
        {in, out, "--slot", "4=" + broken},
        {in, out, "--slot", "0"},
        {in, out, "--slot", "0=" + missing},
        {in, out, "--slot", "0=" + broken},
        {missing, out},
        {three, out},
        {notWav, out},
    };
    for (const auto& line : lines)
    {
        SCOPED_TRACE(shown(line));
        // A file left by an earlier run would make this line look as if it had written something.
        std::filesystem::remove(out);
        const auto run = tool_process::run(render, line);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(tool_process::isOneLine(run.err)) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(RenderTool, RefusalsNameWhatTheyRefuse)
{
    const auto in = toneWav("in.wav", 300);
    const auto three = toneWav("three.wav", 20, 3);
    const auto broken = textFile("broken.nam", "{\"version\": ");
    const auto missing = (folder() / "missing.nam").string();
    const auto out = (folder() / "out.wav").string();
    // The error text must contain every fragment in named, while the wording around them stays
    // free to change.
    struct Case
    {
        std::vector<std::string> line;
        std::vector<std::string> named;
    };
    const std::vector<Case> cases = {
        {{in, out, "--slot", "0=" + broken}, {"slot 0", broken}},
        {{in, out, "--slot", "1=" + missing}, {"slot 1", missing}},
        {{three, out}, {three, "3 channels"}},
        {{in, out, "--set", "master=99"}, {"master", "99", "-24 to 12"}},
        {{in, out, "--set", "galdris:nosuch=1"}, {"galdris:nosuch"}},
        {{in, out, "--block", "9000"}, {"9000", "8192"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(shown(c.line));
        const auto run = tool_process::run(render, c.line);
        EXPECT_EQ(run.status, 2);
        for (const auto& word : c.named)
            EXPECT_NE(run.err.find(word), std::string::npos) << word << " in " << run.err;
    }
}

TEST(RenderTool, TakesTheEdgesOfEveryBoundAndSetsWhatItIsGiven)
{
    const auto in = toneWav("in.wav", 300);
    const auto out = (folder() / "out.wav").string();
    // For 300 frames, a block of 1 means one block per frame, and a block of 8192 is larger than
    // the whole input. The value +1.5e0 shows that a plus sign and an exponent are allowed.
    const std::vector<std::vector<std::string>> accepted = {
        {in, out, "--block", "1"},
        {in, out, "--block", "8192"},
        {in, out, "--set", "master=12", "--set", "ravolt_k1=0", "--set", "pos7=0"},
        {in, out, "--set", "master=+1.5e0", "--set", "galdris:gate=2", "--set", "galdris:hand=-12"},
    };
    for (const auto& line : accepted)
    {
        SCOPED_TRACE(shown(line));
        std::filesystem::remove(out);
        const auto run = tool_process::run(render, line);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(neural::readWav(out).info.frames, 300);
        // The input peaks at 8000 / 32768, about 0.24, so this bound tells a rendered tone from
        // silence without fixing the board's gain.
        EXPECT_GT(peakOf(out), 0.01f);
    }
    // The lowest master position mutes: the value given is the value set.
    const auto muted = tool_process::run(render, {in, out, "--set", "master=-24"});
    ASSERT_EQ(muted.status, 0) << muted.err;
    // Exactly zero is required: -24 dB taken as a plain gain would be about 0.063 and let the tone
    // through.
    EXPECT_EQ(peakOf(out), 0.0f);
}

TEST(RenderTool, RendersAsMuchOfAnInputAsItHoldsWhateverItsHeaderClaims)
{
    // 250 frames follow a header that claims close to 4 GiB, which the tool must not allocate.
    const auto claims = toneWav("claims.wav", 250, 1, 0xFFFFFFF0u);
    const auto out = (folder() / "out.wav").string();
    const auto run = tool_process::run(render, {claims, out});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rendered = neural::readWav(out);
    // The length comes from the 500 data bytes present, at two bytes a frame, and not from the
    // header. A mono input still gives a stereo file.
    EXPECT_EQ(rendered.info.frames, 250);
    EXPECT_EQ(rendered.info.channels, 2);
}

// The expected entries are built from a live board, so a parameter that is added or given a new
// range must show up in the help as well.
TEST(RenderTool, HelpListsEveryParameterIdWithItsRangeOnStandardOutput)
{
    const auto board = quorvane_test::makeStandaloneBoard();
    // Pairs a processor with the prefix its ids carry on the command line. The pointer is borrowed
    // from the board, which outlives the loop.
    struct Listed
    {
        juce::AudioProcessor* processor;
        std::string prefix;
    };
    // In the last line the output path is missing, yet the request for help wins over that error.
    for (const auto& line : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"in.wav", "--help"}})
    {
        SCOPED_TRACE(shown(line));
        const auto run = tool_process::run(render, line);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("--block N"), std::string::npos);
        EXPECT_NE(run.out.find("1 to 8192"), std::string::npos);
        int listed = 0;
        for (const auto& [processor, prefix] : {Listed {board.get(), ""}, Listed {board->galdrisProcessor.get(), "galdris:"}})
            for (auto* each : processor->getParameters())
            {
                // The list holds base-class pointers, which offer neither the id nor the range.
                const auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(each);
                ASSERT_NE(parameter, nullptr);
                const auto& range = parameter->getNormalisableRange();
                const auto entry = "  " + prefix + parameter->getParameterID().toStdString() + ": "
                                   + juce::String(range.start).toStdString() + " to "
                                   + juce::String(range.end).toStdString();
                EXPECT_NE(run.out.find(entry), std::string::npos) << entry;
                ++listed;
            }
        // Without a minimum count, the checks above would pass on empty parameter lists.
        EXPECT_GT(listed, 41);
    }
}
} // namespace
