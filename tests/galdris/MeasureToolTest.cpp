/*
 * Runs the quorvane-measure command as a separate process and checks its exit status, its printed
 * report and its error text. The helpers write small captures and cabinets whose delay, sign and
 * level are chosen, so the right answer is known before the tool starts. One test reads values out
 * of the report by their labels; the other passes arguments the tool must refuse with status 2 and
 * one line of error.
 */
#include "galdris/dsp/MeasurementSignal.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
const std::string tool = tool_process::toolPath("quorvane-measure");

// A short decaying cabinet moved later by `delay` samples.
std::string cabinet(const std::string& name, int delay, float gain)
{
    // The 200 samples written below have to fit into the 1024, so `delay` may run from 0 to 824.
    std::vector<float> ir(1024, 0.0f);
    for (int i = 0; i < 200; ++i)
        ir[static_cast<std::size_t>(delay + i)] = gain * std::exp(-0.03f * static_cast<float>(i)) * (i % 3 == 0 ? 1.0f : -0.4f);
    return model_files::writeWav(name, { ir }, 48000.0).string();
}

std::string identity() { return model_files::writeJson("tool-identity.nam", model_files::identityNam(48000.0)).string(); }

tool_process::Result measure(std::vector<std::string> args)
{
    return tool_process::run(tool, std::move(args));
}

// The number printed after `label` (at the start of a line, or after spaces for a correlation point).
double number(const std::string& out, const std::string& label)
{
    // A missing label gives NaN, which fails EXPECT_NEAR, EXPECT_LT and EXPECT_LE alike, so an
    // absent line cannot pass as a value.
    const auto at = out.find(label);
    return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + label.size()));
}

// The line end is part of the search, so "lag: 10" is not found in a printed "lag: 100".
bool says(const tool_process::Result& run, const std::string& line) { return run.out.find(line + "\n") != std::string::npos; }

TEST(MeasureTool, PrintsTheMeasurementOfTwoChains)
{
    const auto amp = identity();
    const auto base = cabinet("tool-base.wav", 0, 0.5f);
    const auto late = cabinet("tool-late.wav", 10, -0.25f);
    // The second cabinet starts 10 samples later and at -0.25 instead of 0.5. That gives a lag of
    // 10, a polarity of -1 and a level ratio of 0.5 / 0.25 = 2, and the first chain is the one to
    // be delayed by 10.
    const auto run = measure({ amp, "--cab", base, amp, "--cab2", late });
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : { "signal: test phrase, 96960 samples at 48000 Hz", "maxAlign: 54", "valid: true",
                              "fromPlaying: false", "lag: 10", "delayA: 10", "delayB: 0", "polarity: -1" })
        EXPECT_TRUE(says(run, line)) << line << " in\n" << run.out;
    EXPECT_NEAR(number(run.out, "\nlevelRatio: "), 2.0, 1e-3) << run.out;
    EXPECT_NEAR(number(run.out, "\n   0.0: "), 1.0, 1e-3) << run.out;
    // The space before 40.0 keeps the search from stopping at "-40.0: ".
    EXPECT_LT(number(run.out, " 40.0: "), 0.5) << "every correlation point:\n" << run.out;
    EXPECT_NE(run.out.find("wall time: "), std::string::npos);

    // Out of reach of a lag of 0 at most; a recording at its own rate.
    std::vector<float> playing;
    // The same 2.02 seconds as the tool's own phrase: 96960 samples at 48000 Hz, 89082 at 44100
    // Hz.
    galdris::makeTestSignal(playing, 44100.0);
    const auto recording = model_files::writeWav("tool-playing.wav", { playing, playing }, 44100.0).string();
    const auto bounded = measure({ amp, amp, "--cab2", late, "--max-align", "0", "--signal", recording });
    ASSERT_EQ(bounded.status, 0) << bounded.err;
    EXPECT_TRUE(says(bounded, "signal: given, 89082 samples at 44100 Hz")) << bounded.out;
    EXPECT_TRUE(says(bounded, "maxAlign: 0")) << bounded.out;
    EXPECT_TRUE(says(bounded, "fromPlaying: true")) << bounded.out;
    EXPECT_LE(number(bounded.out, "\nlag: "), 0.0) << "no positive lag:\n" << bounded.out;
}

TEST(MeasureTool, RefusesWhatItCannotMeasureInOneLine)
{
    const auto amp = identity();
    const auto text = model_files::writeText("tool-notes.txt", "not a capture").string();
    const auto recording = model_files::writeWav("tool-short.wav", { std::vector<float>(4800, 0.1f) }, 44100.0).string();
    const struct
    {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        { { amp }, "give two amp captures" },
        { { amp, amp, "--rate", "fast" }, "--rate takes" },
        { { amp, amp, "--rate", "1000" }, "--rate takes" },
        { { amp, amp, "--max-align", "-3" }, "--max-align takes" },
        { { amp, amp, "--cab" }, "--cab needs a value" },
        { { amp, amp, "--loud" }, "is not an option" },
        { { amp, "/nowhere/amp.nam" }, "cannot find the file /nowhere/amp.nam" },
        { { amp, text }, "cannot be played" },
        { { amp, amp, "--rate", "48000", "--signal", recording }, "differs from --rate" },
    };
    for (const auto& c : cases)
    {
        const auto run = measure(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_TRUE(tool_process::isOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << c.says << ": nothing measured";
    }
}
} // namespace
