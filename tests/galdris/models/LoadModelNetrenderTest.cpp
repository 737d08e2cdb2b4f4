/*
 * Runs the quorvane-netrender program as a separate process and judges it by its exit status, its
 * printed report and the WAV it writes. One test renders a capture whose rate differs from the
 * input's and finds the delay in the output, one loads a damaged capture, and one passes command
 * lines that must be refused. The expected exit status is 0 for a render, 1 for a failed load and
 * 2 for a refused line.
 */
#include "galdris/dsp/StreamResampler.h"
#include "galdris/models/LoadResult.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Set during static initialization, before main starts any test. It is just a path, so tests check
// for the program themselves.
const std::string tool = tool_process::toolPath("quorvane-netrender");
} // namespace

TEST(LoadModelNetrender, RendersAResampledCaptureAndReportsItsLoad)
{
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: the tests depend on it";
    // The identity capture leaves the shape of the signal alone, so what moves the impulse is the
    // resampling between its 48000 Hz and the file's 44100 Hz.
    const auto capture = model_files::writeJson("identity.nam", model_files::identityNam(48000));
    const auto input = model_files::writeWav("in.wav", {model_files::impulse(4096, 1000)}, 44100);
    const auto output = (model_files::folder() / "out.wav").string();

    const auto run = tool_process::run(tool, {"--model", capture.string(), input.string(), output, "--block", "256"});
    // The checks below read the WAV this run writes, so a failed run ends the test here.
    ASSERT_EQ(run.status, 0) << run.out;
    // Taken from the library instead of written as a number, so the expectation follows a change
    // in the resampler.
    const int latency = galdris::measuredResamplerLatency(48000, 44100);
    EXPECT_NE(run.out.find("status: 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("format: NAM"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("trained rate: 48000"), std::string::npos) << run.out;
    // The newline ends the number: without it an expected 12 would also match a printed 123.
    EXPECT_NE(run.out.find("latency: " + std::to_string(latency) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("measured: yes"), std::string::npos) << run.out;

    const auto rendered = neural::readWav(output);
    // The output keeps the input file's rate, not the capture's.
    EXPECT_EQ(rendered.info.sampleRate, 44100.0);
    const auto& out = rendered.channels.at(0);
    std::size_t peak = 0;
    // Resampling spreads the impulse over several samples, so the largest magnitude marks its
    // place. The strict comparison keeps the first of equal peaks.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::abs(out[i]) > std::abs(out[peak]))
            peak = i;
    EXPECT_EQ(peak, 1000u + static_cast<std::size_t>(latency));
}

TEST(LoadModelNetrender, FailedLoadPrintsStatusMessageAndDetailAndFails)
{
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: the tests depend on it";
    // One weight short of the 1201 that this LSTM needs.
    const auto damaged = model_files::writeJson("many.nam", model_files::lstmNam(1, 1, 16, 1200));
    const auto input = model_files::writeWav("in.wav", {model_files::impulse(64)}, 48000);
    const auto run = tool_process::run(tool, {"--model", damaged.string(), input.string(), (model_files::folder() / "x.wav").string()});
    // Two different numbers: the process exits with 1 because the load failed, while the printed
    // status 3 is the load's own result.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("status: 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string("message: ") + galdris::loadMessage::namDamaged), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("detail: Weight mismatch: LSTM expects 1201 weights, file has 1200"), std::string::npos)
        << run.out;
}

TEST(LoadModelNetrender, RefusesBadLinesBeforeLoadingWithOneLineAndStatusTwo)
{
    const auto capture = model_files::writeJson("identity.nam", model_files::identityNam(48000)).string();
    const auto input = model_files::writeWav("in.wav", {model_files::impulse(64)}, 48000).string();
    const auto impulse = model_files::impulse(16);
    const auto three = model_files::writeWav("three.wav", {impulse, impulse, impulse}, 48000).string();
    const auto missing = (model_files::folder() / "missing.nam").string();
    const auto out = (model_files::folder() / "out.wav").string();
    // The bad values include "48000Hz", which starts with a valid number, so the whole argument
    // has to be a number. The last two lines have correct syntax and are refused for their files:
    // a capture that does not exist and an input of three channels.
    const std::vector<std::vector<std::string>> lines = {
        {"--model", capture, input},
        {"--model", capture, input, out, "--rate", "abc"},
        {"--model", capture, input, out, "--rate", "0"},
        {"--model", capture, input, out, "--rate", "48000Hz"},
        {"--model", capture, input, out, "--rate", "1e9"},
        {"--model", capture, input, out, "--rate"},
        {"--model", capture, input, out, "--block", "8193"},
        {"--model", capture, input, out, "--baseline"},
        {"--model", missing, input, out},
        {"--model", capture, three, out},
    };
    for (const auto& line : lines)
    {
        // Labels a row with its option and value. Rows of three or four arguments have no index 4,
        // so they use the capture and input paths.
        SCOPED_TRACE(line.size() > 4 ? line[4] + " " + (line.size() > 5 ? line[5] : "") : line[1] + " " + line[2]);
        // A file left by an earlier test or row would make the check for no output fail.
        std::filesystem::remove(out);
        const auto run = tool_process::run(tool, line);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(tool_process::isOneLine(run.err)) << run.err;
        // Refused before the load, so nothing of a load is reported.
        EXPECT_EQ(run.out.find("status:"), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}
