/*
 * Renders a short chord through the quorvane-render command twice, once with one amp and once with
 * the same capture in both amp slots at full spread, and compares the files. Left must then match
 * the first amp and right the second, each as loud as the capture alone. The comparison is sample
 * by sample, so a difference in level or timing shows up as well as one in tone.
 */
#include "neural/dsp/WavFile.h"
#include "tests/support/TempHome.h"
#include "tests/support/ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
const std::string render = tool_process::toolPath("quorvane-render");
const std::string capture = std::string(QUORVANE_FIXTURES_DIR) + "/nam/standard.nam";

neural::WavData rendered(const std::string& in, const std::string& name, std::vector<std::string> extra)
{
    const std::string out = quorvane_test::temporaryHome() + "/" + name;
    std::vector<std::string> line { in, out, "--slot", "0=" + capture };
    line.insert(line.end(), extra.begin(), extra.end());
    // A failed run is reported with EXPECT, since ASSERT cannot be used in a function that returns
    // a value.
    const auto run = tool_process::run(render, line);
    EXPECT_EQ(run.status, 0) << run.err;
    return neural::readWav(out);
}

TEST(TwoAmpsRender, TwoCopiesOfACaptureSpreadWideEachPlayLikeTheCaptureAlone)
{
    // One second of a plucked chord at peak 0.1.
    std::vector<float> chord(48000);
    for (size_t i = 0; i < chord.size(); ++i)
    {
        const float t = static_cast<float>(i) / 48000.0f;
        chord[i] = std::exp(-2.0f * t)
                 * (std::sin(6.2831853f * 110.0f * t) + 0.6f * std::sin(6.2831853f * 164.8f * t)
                    + 0.4f * std::sin(6.2831853f * 220.0f * t));
    }
    // The sum of three sines has no round peak, so it is measured first and then scaled to 0.1.
    float peakIn = 0.0f;
    for (float x : chord)
        peakIn = std::max(peakIn, std::abs(x));
    for (auto& x : chord)
        x *= 0.1f / peakIn;
    const std::string in = quorvane_test::temporaryHome() + "/chord.wav";
    neural::writeFloatWav(in, { chord }, 48000.0);

    const auto alone = rendered(in, "alone.wav", {});
    const auto both = rendered(in, "both.wav",
                               { "--slot", "2=" + capture, "--set", "galdris:second=1", "--set", "galdris:spread=1" });
    ASSERT_EQ(alone.channels.size(), 2u);
    ASSERT_EQ(both.channels.size(), 2u);
    // The loop below indexes both renders with the length of the first.
    ASSERT_EQ(both.channels[0].size(), alone.channels[0].size());

    const auto& reference = alone.channels[0];
    float peak = 0.0f;
    for (float x : reference)
        peak = std::max(peak, std::abs(x));
    // A silent render would match another silent one, so the test insists on a real signal first.
    // The limits below are a thousandth of this peak.
    ASSERT_GT(peak, 0.01f);
    float worst[2] = { 0.0f, 0.0f };
    // The second chain fades in from silence with a 12 ms smoother when playing starts; 100 ms
    // on, it is within 1e-3 of its place.
    for (size_t i = 4800; i < reference.size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            worst[ch] = std::max(worst[ch], std::abs(both.channels[static_cast<size_t>(ch)][i] - reference[i]));
    EXPECT_LE(worst[0], 1e-3f * peak) << "left: the first amp";
    EXPECT_LE(worst[1], 1e-3f * peak) << "right: the second amp";
}
} // namespace
